// SPDX-License-Identifier: MIT
// The values that hold one datum: nothing, booleans, numbers and texts.
#include <charconv>
#include <cmath>

#include "object/record.h"
#include "quon/values.h"

namespace Quon {

namespace {

// The shortest text that reads back to `value`; one spelling for every NaN.
Substring<char const> NumberText(double value, char (&digits)[32]) {
  if (std::isnan(value)) return "nan";
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  return Substring<char const>(digits, result.ptr);
}

}  // namespace

Nothing::~Nothing() = default;

void Nothing::Insert(std::ostream& stream) const {
  record::WriteHeader(stream, "Quon::Nothing", references);
}

Boolean::~Boolean() = default;

void Boolean::Insert(std::ostream& stream) const {
  record::WriteHeader(stream, "Quon::Boolean", references);
  record::WriteText(stream, "value", boolean_value ? "true" : "false");
}

Number::~Number() = default;

void Number::Insert(std::ostream& stream) const {
  record::WriteHeader(stream, "Quon::Number", references);
  char digits[32];
  record::WriteText(stream, "value", NumberText(number_value, digits));
}

Text::Text(Substring<char const> value) : text_value(value.begin(), value.end()) {}

Text::~Text() = default;

void Text::Insert(std::ostream& stream) const {
  record::WriteHeader(stream, "Quon::Text", references);
  record::WriteText(stream, "value", GetValue());
}

}  // namespace Quon
