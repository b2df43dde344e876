// SPDX-License-Identifier: MIT
// Numbers as JSON writes them: the grammar, and the nearest double.
#ifndef QUON_JSON_FRONT_NUMBER_H
#define QUON_JSON_FRONT_NUMBER_H

#include "front/codes.h"

namespace json {

// What scanning a number found: where it ends, or the problem and the byte
// at fault.
struct NumberScan {
  // One past the number (also when it is refused with `kNumberRange`), or
  // the offending byte.
  char const* end;
  Code problem;  // meaningful only when `ok` is false
  bool ok;
  double value;  // the nearest double, when `ok`
};

// Scans the number that starts at `at` (a '-' or a digit), before `end`:
//   number = [ "-" ] ( "0" / %x31-39 *DIGIT ) [ "." 1*DIGIT ] [ ( "e" / "E" ) [ "+" / "-" ] 1*DIGIT
//   ]
// and converts it to the nearest double, rounding halfway cases to even.
// A number whose magnitude rounds past the largest double is refused with
// `kNumberRange`; one too small for the smallest
// subnormal double becomes a zero of its sign.
NumberScan ScanNumber(char const* at, char const* end) noexcept;

}  // namespace json

#endif  // QUON_JSON_FRONT_NUMBER_H
