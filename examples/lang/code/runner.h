// SPDX-License-Identifier: MIT
// `Runner`: the run that a compiled program's code goes on, as the layers
// below the run see it. Each interpreter has one (run/run.h); every program
// it compiles holds a reference on it, so that a host's call of a function
// the program exported runs on the same call stack, within the same budgets
// and writing to the same output as the interpreter's own runs.
#ifndef QN_RUNNER_H
#define QN_RUNNER_H

#include <quon/quon.h>

#include <cstdint>

#include "values/cell.h"
#include "values/values.h"

namespace qn {

// Counted; made by the interpreter with one reference.
class Runner : public Quon::Attachment {
 public:
  // Calls `function` with `count` arguments (as many as it has parameters)
  // for a host: on top of the call in progress when a host function called
  // back, otherwise as a run of its own within the interpreter's budgets.
  // The result, in a cell that owns its reference. A fault leaves as a
  // `Quon::Error`; one that leaves a host's outermost call names the
  // functions whose calls it left.
  virtual Cell Call(FunctionObject const& function, Cell const* arguments, std::uint32_t count) = 0;
};

}  // namespace qn

#endif  // QN_RUNNER_H
