// SPDX-License-Identifier: MIT
// The builtin functions.
#include "builtins.h"

#include <cmath>
#include <sstream>

#include "diagnostics.h"
#include "evaluate.h"
#include "types.h"
#include "values.h"

namespace qn {

namespace {

// Implements `len`, `str`, `floor` and `sqrt` and collects them in an environment for the host.
// The bodies read `arguments[0]` without checking a count, relying on the arity of one that
// `NewBuiltins` registers. An argument of the wrong kind is raised as a type error at the call's
// site.
double NumberArgument(Object const& value, char const* function, Syntax const& site) {
  if (value.kind() != Object::Kind::kNumber) {
    Raise(site, kRuntimeType,
          std::string("'") + function + "' needs a number, not " + KindName(value));
  }
  return static_cast<Number const&>(value).value;
}

// The length of a string in characters (code points).
Ref Length(Object const* const* arguments, Syntax const& site) {
  Object const& value = *arguments[0];
  if (value.kind() != Object::Kind::kText) {
    Raise(site, kRuntimeType, std::string("'len' needs a string, not ") + KindName(value));
  }
  double count = 0;
  // Skips UTF-8 continuation bytes, whose top bits are 10. The bytes C3 A9 count as one character:
  // C3 masks to C0 and is counted, A9 masks to 80 and is not.
  for (unsigned char c : static_cast<Text const&>(value).value) count += (c & 0xC0) != 0x80;
  return MakeNumber(count);
}

// Any value as `print` writes it.
Ref Show(Object const* const* arguments, Syntax const&) {
  // A string is returned as the same object with one more reference, not written out again.
  if (arguments[0]->kind() == Object::Kind::kText) return Ref::Share(arguments[0]);
  std::ostringstream text;
  Write(text, *arguments[0], false);
  return MakeText(text.str());
}

Ref Floor(Object const* const* arguments, Syntax const& site) {
  return MakeNumber(std::floor(NumberArgument(*arguments[0], "floor", site)));
}

Ref SquareRoot(Object const* const* arguments, Syntax const& site) {
  // A negative number raises no error; `std::sqrt` gives NaN for it.
  return MakeNumber(std::sqrt(NumberArgument(*arguments[0], "sqrt", site)));
}

}  // namespace

Quon::Environment* NewBuiltins() {
  struct Entry {
    char const* name;
    Builtin::Body body;
  };
  static Entry const entries[] = {
      {"len", Length}, {"str", Show}, {"floor", Floor}, {"sqrt", SquareRoot}};
  auto environment = Quon::Adopt(Quon::NewDefaultEnvironment());
  for (Entry const& entry : entries) {
    auto const builtin = Quon::Adopt(new Builtin(entry.name, 1, entry.body));
    environment->AddValue(Quon::Signature(entry.name, Type::Fn(1).Text(), "core"), builtin.get());
  }
  // The caller takes over the environment's reference; had `AddValue` thrown, the handle would
  // have given it back.
  return environment.release();
}

}  // namespace qn
