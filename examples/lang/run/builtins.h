// SPDX-License-Identifier: MIT
// The interpreter's own environment: the builtin functions that every Qn
// module can call without importing anything, bound by signatures of the
// module "core". They are one table (builtins.cpp), from which the
// environment's bindings, what the check phase knows of each builtin and
// the checks of its arguments while running are all made.
#ifndef QN_BUILTINS_H
#define QN_BUILTINS_H

#include <quon/quon.h>

#include "values/cell.h"
#include "values/values.h"

namespace qn {

// A new environment holding the builtins, with one reference for the caller.
Quon::Environment* NewBuiltins();

// Calls `builtin` with the `count` arguments at `arguments`, a count it
// takes (`TakesCount`): refuses an argument of a kind its shape does not
// take with the fault that the check phase reports before the run, gives
// the optional arguments not passed as empty cells, and runs its body,
// which sets `result`. Faults leave as `Fault`, `std::bad_alloc` and
// `OverTime`.
void InvokeBuiltin(Builtin const& builtin, Cell const* arguments, unsigned count, Cell& result);

}  // namespace qn

#endif  // QN_BUILTINS_H
