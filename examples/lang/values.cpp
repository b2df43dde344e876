// SPDX-License-Identifier: MIT
// Runtime values: their dumps and how Qn writes them.
#include "values.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ostream>

#include "record.h"
#include "syntax.h"

namespace qn {

namespace {

// A string as a Qn literal: quoted, with the escapes the lexer reads back.
void WriteQuoted(std::ostream& stream, std::string const& text) {
  stream << '"';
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
  if (value == std::trunc(value) && std::fabs(value) <= 9007199254740992.0) {
    if (value == 0 && std::signbit(value)) return "-0";
    return std::to_string(static_cast<long long>(value));
  }
  char digits[32];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, result.ptr);
}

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
  }
  return "?";
}

unsigned Arity(Object const& value) {
  if (value.kind() == Object::Kind::kFunction) {
    return static_cast<Function const&>(value).definition.arity;
  }
  if (value.kind() == Object::Kind::kBuiltin) return static_cast<Builtin const&>(value).arity;
  return 0;
}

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

void Builtin::Insert(std::ostream& stream) const {
  record::Header(stream, "qn::Builtin", references);
  record::Text(stream, "name", name);
}

}  // namespace qn
