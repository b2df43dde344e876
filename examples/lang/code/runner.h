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

  // Calls any callable value (a Qn function, a builtin, a host's function)
  // with `count` arguments for native code that this run called, a builtin:
  // on the same call stack, above the frame of the call that reached that
  // code, within the run's budgets and its depth limits. The result, in a
  // cell that owns its reference. A callee that is not a function, or not
  // of `count` parameters, throws a `Fault` (the machine places it at the
  // builtin's call); a fault inside the callee leaves as its `Quon::Error`,
  // whose trace goes through that call. `arguments` may be registers that
  // the call moves: read them again from where they are held, not from the
  // pointer, after the call.
  //
  //   Cell mapped = Running()->CallValue(arguments[0], &item, 1);
  //   ... Release(mapped) once done with it.
  virtual Cell CallValue(Cell const& callee, Cell const* arguments, std::uint32_t count) = 0;

  // The same, giving the callee the references that `arguments` hold: the
  // cells are left empty, also when the call fails. A value passed on so
  // can be one that nothing else holds, which the callee may then change in
  // place (the running total of a fold).
  //
  //   Cell pair[2] = {total, item};  // `total` owned, `item` retained
  //   Cell next = Running()->CallValueTaking(f, pair, 2);
  virtual Cell CallValueTaking(Cell const& callee, Cell* arguments, std::uint32_t count) = 0;
};

// The run whose code is running now (the innermost entry of any
// interpreter); null while none runs.
Runner* Running() noexcept;

}  // namespace qn

#endif  // QN_RUNNER_H
