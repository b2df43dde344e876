// SPDX-License-Identifier: MIT
// `WriteJson`: the canonical JSON text of a Qn value, what the builtin
// `json` gives: no spaces, record keys in their order, numbers as the
// shortest text that reads back as the same number, and only the escapes
// JSON requires (`\"`, `\\`, and control characters as `\b \f \n \r \t` or
// `\u00XX`). Nothing is `null`, lists are arrays, records objects; the JSON
// plug-in reads the text back as the same value. Lists and records are
// walked with a stack of their own, however deep they nest.
//
//   WriteJson(stream, cell);  // throws Fault for a function or a number JSON has not
#ifndef QN_RUN_JSON_TEXT_H
#define QN_RUN_JSON_TEXT_H

#include <ostream>

#include "values/cell.h"

namespace qn {

// Throws `Fault` (a run-time type error) for a function, and for infinity
// and NaN, which JSON cannot write.
void WriteJson(std::ostream& stream, Cell const& cell);

}  // namespace qn

#endif  // QN_RUN_JSON_TEXT_H
