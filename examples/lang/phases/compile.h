// SPDX-License-Identifier: MIT
// The compile phase, last in the pipeline: turns the checked syntax tree of
// a unit into register code (code.h) in the unit's program: one proto per
// function, and the top-level statements in pieces that run in order.
// After it the tree is no longer needed (`Program::ReleaseTree`).
#ifndef QN_COMPILE_H
#define QN_COMPILE_H

#include <quon/quon.h>

namespace qn {

// A new component with one reference for the caller. It does nothing once
// the unit has errors; it reports a function (or statement) that needs more
// registers than a frame can have.
Quon::Phase* NewCompilePhase();

}  // namespace qn

#endif  // QN_COMPILE_H
