// SPDX-License-Identifier: MIT
// Finds the last use of each local: a name whose value nothing reads after
// it, in the function or top-level statement around it, on any path of the
// code. The compiler moves such a local's value out of its register instead
// of copying it, so that an operation given the only reference on a list
// or record may change it in place (see the machine's `Take`).
//
//   MarkLastUses(*definition.body, definition.frame);  // sets Name::last
#ifndef QN_LAST_USE_H
#define QN_LAST_USE_H

#include <cstdint>

#include "front/syntax.h"

namespace qn {

// Marks the last uses of the locals (frame slots below `frame`) in
// `statement`, a function's body or a top-level statement. Only names that
// the compiler copies into a register of their own are marked; names read
// in place (an index's target, a comparison's left operand) count as read
// when their operation runs, after the operands that follow them.
void MarkLastUses(Syntax& statement, std::uint32_t frame);

// Whether anything in `node` reads the local `slot` of its frame: a name
// of it, or an anonymous function that captures it.
bool ReadsLocal(Syntax const& node, std::uint32_t slot);

}  // namespace qn

#endif  // QN_LAST_USE_H
