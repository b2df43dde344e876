// SPDX-License-Identifier: MIT
// Runtime values: their dumps and how Qn writes them.
#include "values.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ostream>

#include "bridge.h"
#include "record.h"
#include "syntax.h"

namespace qn {

namespace {

// A string as a Qn literal: quoted, with the escapes the lexer reads back.
void WriteQuoted(std::ostream& stream, std::string const& text) {
  stream << '"';
  // Unsigned, so that bytes from 0x80 up are not negative: as signed values they would pass the `c
  // < 0x20` test and be escaped. They are written unchanged, which keeps UTF-8 sequences whole.
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        stream << "\\\"";
        break;
      case '\\':
        stream << "\\\\";
        break;
      case '\n':
        stream << "\\n";
        break;
      case '\t':
        stream << "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          // Four characters and the terminating null, so 8 bytes are enough: the byte 0x1B becomes
          // \x1B.
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\x%02X", c);
          stream << escape;
        } else {
          stream << static_cast<char>(c);
        }
    }
  }
  stream << '"';
}

// Writes the signature only: a definition `add` with the parameters a and b gives "fn add(a, b)".
void WriteFunction(std::ostream& stream, Definition const& definition) {
  stream << "fn " << definition.name << '(';
  for (std::uint32_t i = 0; i < definition.arity; ++i) {
    if (i) stream << ", ";
    stream << definition.parameters[i];
  }
  stream << ')';
}

}  // namespace

std::string NumberText(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Up to 2^53 in magnitude, whole numbers convert to `long long` exactly and print without a
  // fraction or exponent: 3.0 gives "3". The bound also keeps huge values such as 1e300 from the
  // cast, which would be undefined for them.
  if (value == std::trunc(value) && std::fabs(value) <= 9007199254740992.0) {
    // Negative zero equals 0 and would lose its sign in the integer cast, so it is caught first.
    if (value == 0 && std::signbit(value)) return "-0";
    return std::to_string(static_cast<long long>(value));
  }
  char digits[32];
  // Without a precision, `to_chars` gives the shortest text that reads back as the same double:
  // 0.1 gives "0.1". That takes at most 24 characters, so the buffer cannot run short. No null is
  // appended, hence the string is built from the pointer range.
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, result.ptr);
}

// `literal` matters only for texts, which it quotes and escapes; a foreign value passes it on to
// `WriteShared`, which may come back here for an object of Qn's own.
void Write(std::ostream& stream, Object const& value, bool literal) {
  switch (value.kind()) {
    case Object::Kind::kNumber:
      stream << NumberText(static_cast<Number const&>(value).value);
      break;
    case Object::Kind::kText: {
      std::string const& text = static_cast<Text const&>(value).value;
      if (literal) {
        WriteQuoted(stream, text);
      } else {
        // Written by length, so that null bytes inside the text do not end it.
        stream.write(text.data(), static_cast<std::streamsize>(text.size()));
      }
      break;
    }
    case Object::Kind::kBoolean:
      stream << (static_cast<Boolean const&>(value).value ? "true" : "false");
      break;
    case Object::Kind::kFunction:
      WriteFunction(stream, static_cast<Function const&>(value).definition);
      break;
    case Object::Kind::kBuiltin:
      stream << "fn " << static_cast<Builtin const&>(value).name << "(...)";
      break;
    case Object::Kind::kForeign:
      WriteShared(stream, static_cast<Foreign const&>(value).value, literal);
      break;
  }
}

char const* KindName(Object const& value) {
  switch (value.kind()) {
    case Object::Kind::kNumber:
      return "num";
    case Object::Kind::kText:
      return "str";
    case Object::Kind::kBoolean:
      return "bool";
    case Object::Kind::kFunction:
    case Object::Kind::kBuiltin:
      return "fn";
    case Object::Kind::kForeign: {
      Quon::Value const& shared = static_cast<Foreign const&>(value).value;
      // Only functions, lists and nothing are told apart here; any other shared value, a host's
      // own type for instance, is "any".
      if (dynamic_cast<Quon::Function const*>(&shared)) return "fn";
      if (dynamic_cast<Quon::List const*>(&shared)) return "list";
      if (dynamic_cast<Quon::Nothing const*>(&shared)) return "nothing";
      return "any";
    }
  }
  // Reached only when `kind()` matches none of the cases above.
  return "?";
}

// 0 stands both for a callable without parameters and for a value that cannot be called, so
// callers that must tell them apart need another test.
unsigned Arity(Object const& value) {
  if (value.kind() == Object::Kind::kFunction) {
    return static_cast<Function const&>(value).definition.arity;
  }
  if (value.kind() == Object::Kind::kBuiltin) return static_cast<Builtin const&>(value).arity;
  if (value.kind() == Object::Kind::kForeign) {
    if (auto const* function = static_cast<Foreign const&>(value).function()) {
      return function->GetArity();
    }
  }
  return 0;
}

bool Object::ForeignCallable() const {
  // The cast is unchecked: call this only on an object whose kind is `kForeign`.
  return static_cast<Foreign const&>(*this).function() != nullptr;
}

void WriteShared(std::ostream& stream, Quon::Value const& value, bool literal) {
  // Asked first, so that an object of Qn's own behind the shared interface is written by `Write`,
  // by its kind, and the casts below see only other values.
  if (Object const* own = Unwrap(value)) {
    Write(stream, *own, literal);
  } else if (auto const* number = dynamic_cast<Quon::Number const*>(&value)) {
    stream << NumberText(number->GetValue());
  } else if (auto const* text = dynamic_cast<Quon::Text const*>(&value)) {
    Substring<char const> bytes = text->GetValue();
    // `WriteQuoted` takes a `std::string`, so the bytes are copied, embedded nulls included.
    std::string copy(bytes.begin(), bytes.end());
    if (literal) {
      WriteQuoted(stream, copy);
    } else {
      stream << copy;
    }
  } else if (auto const* boolean = dynamic_cast<Quon::Boolean const*>(&value)) {
    stream << (boolean->GetValue() ? "true" : "false");
  } else if (dynamic_cast<Quon::Nothing const*>(&value)) {
    stream << "nothing";
  } else if (auto const* list = dynamic_cast<Quon::List const*>(&value)) {
    // Items are always written as literals, so that texts stay told apart.
    stream << '[';
    bool first = true;
    for (Quon::Value const* item : list->GetItems()) {
      if (!first) stream << ", ";
      first = false;
      // An item may be null and is then written like the nothing value: a list of the text a, the
      // number 2 and a null gives ["a", 2, nothing]. Nested lists recurse, one native call for
      // each level.
      if (item) {
        WriteShared(stream, *item, true);
      } else {
        stream << "nothing";
      }
    }
    stream << ']';
  } else if (auto const* function = dynamic_cast<Quon::Function const*>(&value)) {
    Substring<char const> name = function->GetName();
    stream << "fn " << std::string(name.begin(), name.end()) << "(...)";
  } else {
    // The last resort for types not known here: the value's own dump, whatever `literal` asks.
    value.Insert(stream);
  }
}

// Hands out one of two shared objects, so making a boolean allocates nothing and equal results are
// the same object.
Boolean const& Boolean::Of(bool value) {
  // Built on first use and never detached below their own reference.
  static Boolean const yes(true);
  static Boolean const no(false);
  return value ? yes : no;
}

void Number::Insert(std::ostream& stream) const {
  record::Header(stream, "qn::Number", references);
  record::Text(stream, "value", NumberText(value));
}

void Text::Insert(std::ostream& stream) const {
  record::Header(stream, "qn::Text", references);
  // The raw bytes, without the quotes and escapes that `Write` adds for a literal.
  record::Text(stream, "value", value);
}

void Boolean::Insert(std::ostream& stream) const {
  record::Header(stream, "qn::Boolean", references);
  record::Text(stream, "value", value ? "true" : "false");
}

void Function::Insert(std::ostream& stream) const {
  record::Header(stream, "qn::Function", references);
  record::Text(stream, "name", definition.name);
}

void Foreign::Insert(std::ostream& stream) const {
  record::Header(stream, "qn::Foreign", references);
  record::Open(stream, "value");
  // The wrapped value's own dump is nested between the opening and closing braces, so `Close` must
  // follow it.
  value.Insert(stream);
  record::Close(stream);
}

void Builtin::Insert(std::ostream& stream) const {
  record::Header(stream, "qn::Builtin", references);
  record::Text(stream, "name", name);
}

}  // namespace qn
