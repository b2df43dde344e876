// SPDX-License-Identifier: MIT
// The formatter's defaults: the dumps of tags, errors and signatures, every
// other object passed to its own `Insert`, and the lookup of a stream's
// formatter.
#include <ostream>
#include <string>

#include "object/record.h"
#include "object/shared.h"
#include "quon/presentation.h"

namespace Quon {

namespace {

// The shared default formatter: a plain `Formatter`, built on first use and
// never destroyed; its one reference is never given back, and a surplus
// Detach leaves it alive.
struct standard final : Formatter {
  void Destroy() override {}
};

Formatter const& DefaultFormatter() {
  static Shared<standard> instance;
  return *instance.get();
}

void WriteTag(std::ostream& stream, Tag const& tag) {
  record::Write(stream, "offset", tag.GetOffset());
  record::Write(stream, "extent", tag.GetExtent());
  record::WriteAddress(stream, "handle", tag.GetHandle());
}

}  // namespace

Formatter::~Formatter() = default;

void Formatter::Insert(std::ostream& stream, Interpreter const& interpreter) const {
  interpreter.Insert(stream);
}

void Formatter::Insert(std::ostream& stream, Component const& component) const {
  component.Insert(stream);
}

void Formatter::Insert(std::ostream& stream, Signature const& signature) const {
  record::Write(stream, "class", "Quon::Signature");
  record::WriteText(stream, "name", signature.GetName());
  record::WriteText(stream, "type", signature.GetType());
  record::WriteText(stream, "module", signature.GetModule());
}

void Formatter::Insert(std::ostream& stream, Value const& value) const { value.Insert(stream); }

void Formatter::Insert(std::ostream& stream, Token const& token) const { token.Insert(stream); }

void Formatter::Insert(std::ostream& stream, Error const& error) const {
  record::Write(stream, "class", "Quon::Error");
  record::Write(stream, "code", error.GetCode());
  WriteTag(stream, error.GetTag());
  // Built whole first, so that a width or a failure applies to it as one.
  record::Write(stream, "details", "{" + error.GetDetails("} {") + "}");
}

void Formatter::Insert(std::ostream& stream, Node const& node) const { node.Insert(stream); }

void Formatter::Insert(std::ostream& stream, Tag const& tag) const {
  record::Write(stream, "class", "Quon::Tag");
  WriteTag(stream, tag);
}

Formatter const* Formatter::Fetch(std::basic_ios<char> const& stream) {
  // The stream's own interpreter, else the current one; the cross-cast finds
  // a `Formatter` base of an interpreter class that the host defined.
  if (Interpreter const* interpreter = Interpreter::Fetch(stream)) {
    if (auto const* formatter = dynamic_cast<Formatter const*>(interpreter)) return formatter;
  }
  return &DefaultFormatter();
}

}  // namespace Quon
