// SPDX-License-Identifier: MIT
// What the bodies of the builtins share: how they refuse a value, read a
// whole number, count characters and hand a text on.
#ifndef QN_BUILTIN_SUPPORT_H
#define QN_BUILTIN_SUPPORT_H

#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>

#include "front/diagnostics.h"
#include "values/cell.h"
#include "values/values.h"

namespace qn::builtin {

// Whether `byte` starts a character: it is no UTF-8 continuation byte
// (10xxxxxx). Characters are counted so everywhere, as `len` counts them.
inline bool Starts(unsigned char byte) { return (byte & 0xC0) != 0x80; }

// Refuses a value of the right kind that the builtin `name` cannot use:
// "'NAME' WHY", error 520.
[[noreturn]] inline void Refuse(char const* name, std::string const& why) {
  throw Fault{kBadArgument, std::string("'") + name + "' " + why};
}

// The number that `cell` (a number) holds as the argument `parameter` of
// `name`, refused unless it is a whole number.
inline double Whole(Cell const& cell, char const* name, char const* parameter) {
  double const value = cell.number;
  if (!std::isfinite(value) || value != std::floor(value)) {
    Refuse(name,
           std::string("needs a whole number as '") + parameter + "', not " + NumberText(value));
  }
  return value;
}

// How many times `piece` (not empty) stands in `text`, read from the start
// and not overlapping.
inline std::size_t Occurrences(std::string_view text, std::string_view piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string_view::npos;
       at = text.find(piece, at + piece.size())) {
    ++count;
  }
  return count;
}

// Refuses a string longer than a string may be.
[[noreturn]] inline void TooLong() {
  throw Fault{kStringTooLong,
              "the string would be longer than " + std::to_string(kMaxString >> 20) + " MiB"};
}

// A cell of the one reference on a new text of `bytes`.
inline Cell TextCell(std::string_view bytes) {
  Cell cell;
  cell.object = TextObject::Make(bytes);
  cell.kind = Cell::kText;
  return cell;
}

// `result` holds what `cell` holds, with a reference of its own.
inline void SetSame(Cell& result, Cell const& cell) {
  Retain(cell);
  result = cell;
}

}  // namespace qn::builtin

#endif  // QN_BUILTIN_SUPPORT_H
