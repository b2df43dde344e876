// SPDX-License-Identifier: MIT
// Runtime objects: their dumps and how Qn writes them.
#include "values/values.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <ostream>

#include "bridge/bridge.h"
#include "code/code.h"
#include "support/budget.h"
#include "support/dump.h"

namespace qn {

namespace {

// A string as a Qn literal: quoted, with the escapes the lexer reads back.
void WriteQuoted(std::ostream& stream, std::string_view text) {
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

}  // namespace

void WriteFunction(std::ostream& stream, Proto const& proto) {
  stream << "fn " << proto.name << '(';
  for (std::uint32_t i = 0; i < proto.arity; ++i) {
    if (i) stream << ", ";
    stream << proto.parameters[i];
  }
  stream << ')';
}

std::size_t NumberText(double value, char* buffer) {
  auto copy = [buffer](char const* text) {
    std::size_t length = std::strlen(text);
    std::memcpy(buffer, text, length);
    return length;
  };
  if (std::isnan(value)) return copy("nan");
  if (std::isinf(value)) return copy(value < 0 ? "-inf" : "inf");
  if (value == std::trunc(value) && std::fabs(value) <= 9007199254740992.0) {
    if (value == 0 && std::signbit(value)) return copy("-0");
    auto result = std::to_chars(buffer, buffer + kNumberText, static_cast<long long>(value));
    return static_cast<std::size_t>(result.ptr - buffer);
  }
  auto result = std::to_chars(buffer, buffer + kNumberText, value);
  return static_cast<std::size_t>(result.ptr - buffer);
}

std::string NumberText(double value) {
  char buffer[kNumberText];
  return std::string(buffer, NumberText(value, buffer));
}

void Write(std::ostream& stream, Object const& value, bool literal) {
  switch (value.kind()) {
    case Object::Kind::kNumber:
      stream << NumberText(static_cast<Number const&>(value).value);
      break;
    case Object::Kind::kText: {
      std::string_view text = static_cast<Text const&>(value).view();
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
      WriteFunction(stream, static_cast<Function const&>(value).proto);
      break;
    case Object::Kind::kBuiltin:
      stream << "fn " << static_cast<Builtin const&>(value).name << "(...)";
      break;
    case Object::Kind::kForeign:
      WriteShared(stream, *static_cast<Foreign const&>(value).value, literal);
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
      Quon::Value const& shared = *static_cast<Foreign const&>(value).value;
      if (dynamic_cast<Quon::Function const*>(&shared)) return "fn";
      if (dynamic_cast<Quon::List const*>(&shared)) return "list";
      if (dynamic_cast<Quon::Nothing const*>(&shared)) return "nothing";
      return "any";
    }
  }
  return "?";
}

unsigned Arity(Object const& value) {
  if (value.kind() == Object::Kind::kFunction) {
    return static_cast<Function const&>(value).proto.arity;
  }
  if (value.kind() == Object::Kind::kBuiltin) return static_cast<Builtin const&>(value).arity;
  if (value.kind() == Object::Kind::kForeign) {
    if (auto const* function = static_cast<Foreign const&>(value).function()) {
      return function->GetArity();
    }
  }
  return 0;
}

Text* Text::Allocate(std::size_t size) {
  budget::Take(sizeof(Text) + size);
  void* block;
  try {
    block = ::operator new(sizeof(Text) + size);
  } catch (...) {
    budget::Give(sizeof(Text) + size);
    throw;
  }
  return new (block) Text(size);
}

Text* Text::Make(std::string_view bytes) {
  Text* text = Allocate(bytes.size());
  if (!bytes.empty()) std::memcpy(text->bytes(), bytes.data(), bytes.size());
  return text;
}

Text* Text::Join(std::string_view first, std::string_view second) {
  Text* text = Allocate(first.size() + second.size());
  if (!first.empty()) std::memcpy(text->bytes(), first.data(), first.size());
  if (!second.empty()) std::memcpy(text->bytes() + first.size(), second.data(), second.size());
  return text;
}

void Text::Destroy() {
  budget::Give(sizeof(Text) + size_);
  this->~Text();
  ::operator delete(static_cast<void*>(this));
}

char const* FunctionName(Object const& value) {
  if (value.kind() == Object::Kind::kFunction)
    return static_cast<Function const&>(value).proto.name;
  if (value.kind() == Object::Kind::kBuiltin) return static_cast<Builtin const&>(value).name;
  return nullptr;
}

bool Object::ForeignCallable() const {
  return static_cast<Foreign const&>(*this).function() != nullptr;
}

void WriteShared(std::ostream& stream, Quon::Value const& value, bool literal) {
  if (Object const* own = Unwrap(value)) {
    Write(stream, *own, literal);
  } else if (auto const* number = dynamic_cast<Quon::Number const*>(&value)) {
    stream << NumberText(number->GetValue());
  } else if (auto const* text = dynamic_cast<Quon::Text const*>(&value)) {
    Substring<char const> bytes = text->GetValue();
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
    value.Insert(stream);
  }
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
  record::Text(stream, "value", std::string(view()));
}

void Boolean::Insert(std::ostream& stream) const {
  record::Header(stream, "qn::Boolean", references);
  record::Text(stream, "value", value ? "true" : "false");
}

void Function::Insert(std::ostream& stream) const {
  record::Header(stream, "qn::Function", references);
  record::Text(stream, "name", proto.name);
}

void Foreign::Insert(std::ostream& stream) const {
  record::Header(stream, "qn::Foreign", references);
  record::Open(stream, "value");
  value->Insert(stream);
  record::Close(stream);
}

void Builtin::Insert(std::ostream& stream) const {
  record::Header(stream, "qn::Builtin", references);
  record::Text(stream, "name", name);
}

}  // namespace qn
