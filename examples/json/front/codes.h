// SPDX-License-Identifier: MIT
// The diagnostics of the JSON reader: one code per kind of text that is not
// JSON, each with the message a host shows, in one table whose order the
// compiler checks. docs/json.md lists them for users.
#ifndef QUON_JSON_FRONT_CODES_H
#define QUON_JSON_FRONT_CODES_H

#include <cstddef>

namespace json {

enum class Code : unsigned {
  kMissingValue = 1,        // a value was wanted: nothing, or a byte that starts none
  kTrailingComma = 2,       // ']' or '}' right after a ','
  kLeadingZero = 3,         // a digit after a number's leading 0
  kBadNumber = 4,           // a '-', '.', 'e' or sign without the digit it needs
  kNumberRange = 5,         // a number beyond the range of a double
  kControlCharacter = 6,    // a byte below 0x20 inside a string
  kInvalidUtf8 = 7,         // bytes that are not UTF-8
  kUnterminatedString = 8,  // the text ends inside a string
  kBadEscape = 9,           // a '\' not followed by one of the nine escapes
  kLoneSurrogate = 10,      // a \u escape of half a surrogate pair
  kBadLiteral = 11,         // a word that starts like true, false or null but is none
  kMissingComma = 12,       // neither ',' nor the closing bracket after an item
  kMissingColon = 13,       // no ':' after a key
  kMissingKey = 14,         // an object's key that is not a string
  kAfterDocument = 15,      // more than white space after the value
  kTooDeep = 16,            // arrays and objects nested past the limit
  kOutOfMemory = 17,        // the memory budget of the compile is spent
};

struct Diagnostic {
  Code code;
  char const* message;
};

// In the order of their codes.
inline constexpr Diagnostic kDiagnostics[] = {
    {Code::kMissingValue, "expected a value"},
    {Code::kTrailingComma, "a value must follow ','"},
    {Code::kLeadingZero, "a number cannot have leading zeros"},
    {Code::kBadNumber, "expected a digit"},
    {Code::kNumberRange, "the number is beyond the range of a double"},
    {Code::kControlCharacter, "a control character must be escaped in a string"},
    {Code::kInvalidUtf8, "the text is not valid UTF-8"},
    {Code::kUnterminatedString, "the string is not closed"},
    {Code::kBadEscape, "an escape is one of \\\" \\\\ \\/ \\b \\f \\n \\r \\t \\uXXXX"},
    {Code::kLoneSurrogate, "an escaped surrogate must be half of a pair"},
    {Code::kBadLiteral, "expected true, false or null"},
    {Code::kMissingComma, "expected ','"},
    {Code::kMissingColon, "expected ':' after the key"},
    {Code::kMissingKey, "expected a string as the key"},
    {Code::kAfterDocument, "text after the document"},
    {Code::kTooDeep, "arrays and objects are nested too deep"},
    {Code::kOutOfMemory, "out of memory"},
};

constexpr bool InCodeOrder() {
  for (std::size_t i = 0; i < sizeof kDiagnostics / sizeof kDiagnostics[0]; ++i) {
    if (static_cast<std::size_t>(kDiagnostics[i].code) != i + 1) return false;
  }
  return true;
}
static_assert(InCodeOrder(), "kDiagnostics lists every code once, in order");

// The message of `code`.
constexpr char const* MessageOf(Code code) {
  return kDiagnostics[static_cast<std::size_t>(code) - 1].message;
}

}  // namespace json

#endif  // QUON_JSON_FRONT_CODES_H
