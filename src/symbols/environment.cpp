// SPDX-License-Identifier: MIT
// The defaults of the environment interface: every query is one walk of
// `Accept(Visitor&) const` with a small visitor local to the query, and the
// writing operations refuse.
#include <ostream>

#include "object/dumping.h"
#include "object/record.h"
#include "quon/presentation.h"
#include "quon/symbols.h"

namespace Quon {

Environment::~Environment() = default;

void Environment::Insert(std::ostream& stream) const {
  // Writes one binding group; signatures and values go through the stream's
  // formatter so that a formatter installed for the stream governs the dump.
  struct visitor : Visitor {
    explicit visitor(std::ostream& stream) : stream(stream) {}

    bool Visit(Signature const& signature, Value const* value) override {
      stream << " {";
      Formatter const* formatter = Formatter::Fetch(stream);
      formatter->Insert(stream, signature);
      if (value) formatter->Insert(stream, *value);
      stream << "}";
      return true;
    }

    std::ostream& stream;
  };

  record::WriteHeader(stream, "Quon::Environment", references);
  record::Open(stream, "bindings");
  // An environment bound, directly or through others, into itself: its
  // bindings are being written further out already.
  record::Dumping const dumping(this);
  if (dumping.Again()) {
    stream << record::kElided;
  } else {
    visitor dumper(stream);
    Accept(dumper);
  }
  record::Close(stream);
}

void Environment::Accept(Visitor& visitor) {
  static_cast<Environment const*>(this)->Accept(visitor);
}

unsigned int Environment::GetSignatures(Substring<char const> name,
                                        std::vector<Signature const*>& out) const {
  // Keeps the address of every held signature with the wanted name.
  struct visitor : Visitor {
    visitor(Substring<char const> name, std::vector<Signature const*>& out)
        : name(name), out(out) {}

    bool Visit(Signature const& signature, Value const*) override {
      Substring<char const> const candidate = signature.GetName();
      if (candidate.size() == name.size() &&
          std::char_traits<char>::compare(candidate.first, name.first, name.size()) == 0) {
        out.push_back(&signature);
      }
      return true;
    }

    Substring<char const> name;
    std::vector<Signature const*>& out;
  };

  std::size_t const before = out.size();
  visitor collector(name, out);
  Accept(collector);
  return static_cast<unsigned int>(out.size() - before);
}

unsigned int Environment::GetSignatures(Substring<char const> name) const {
  std::vector<Signature const*> out;
  return GetSignatures(name, out);
}

unsigned int Environment::GetSignatures() const {
  // Counts every binding.
  struct visitor : Visitor {
    bool Visit(Signature const&, Value const*) override {
      ++count;
      return true;
    }

    unsigned int count = 0;
  };

  visitor counter;
  Accept(counter);
  return counter.count;
}

bool Environment::GetValue(Signature const& signature, Value const*& value) const {
  // Stops at the first equal signature and hands its value out; a null
  // wanted signature afterwards tells that one was found.
  struct visitor : Visitor {
    visitor(Signature const* wanted, Value const** value) : wanted(wanted), value(value) {}

    bool Visit(Signature const& signature, Value const* found) override {
      if (!(signature == *wanted)) return true;
      *value = found;
      wanted = nullptr;
      return false;
    }

    Signature const* wanted;
    Value const** value;
  };

  visitor finder(&signature, &value);
  Accept(finder);
  return finder.wanted == nullptr;
}

bool Environment::GetValue(Signature const& signature) const {
  Value const* scratch = nullptr;
  return GetValue(signature, scratch);
}

bool Environment::SetValue(Signature const&, Value const*) { return false; }

bool Environment::AddValue(Signature const& signature) { return AddValue(signature, nullptr); }

bool Environment::AddValue(Signature const&, Value const*) { return false; }

}  // namespace Quon
