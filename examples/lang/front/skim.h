// SPDX-License-Identifier: MIT
// `Skim`: the top-level definitions of a module's text, found from its
// tokens without parsing them, so that a module can be compiled one
// statement at a time and a statement may still use a function defined
// further down.
#ifndef QN_SKIM_H
#define QN_SKIM_H

#include <quon/quon.h>

#include <cstdint>
#include <vector>

#include "support/counted.h"

namespace qn {

// A top-level `let` or `fn`, as the skim saw it or as a parsed module has it.
struct TopName {
  char const* name;         // interned
  std::uint32_t statement;  // its index among the top-level statements, imports included
  std::uint32_t arity;      // a function's number of parameters
  std::uint32_t offset;     // the span of its name
  std::uint32_t extent;
  bool function;
  bool exported;
};

class Scanner;

// Appends the top-level definitions of the text that `scanner` was given,
// in order, to `found`, their names interned by the scanner. A skim is a
// guess: it takes the scanner's tokens (skimming, see lexer.h) where a
// statement starts, up to the name and parameters of a definition, passes
// the rest of the statement by its brackets, strings and comments, and
// counts a statement at every ';' outside brackets; the parser's statements
// must confirm every entry. False when the brackets do not balance, so that
// no confirmation could succeed. Throws what the scanner's names and
// `found` throw; the scanner's token then tells where.
bool Skim(Scanner& scanner, CountedVector<TopName>& found);

}  // namespace qn

#endif  // QN_SKIM_H
