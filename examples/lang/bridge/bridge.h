// SPDX-License-Identifier: MIT
// Qn values and the shared values of `quon/values.h`, both ways, without
// loss: a number, string or boolean becomes a `Quon::Number`, `Text` or
// `Boolean` and back; a Qn list or record becomes a `Quon::List` or
// `Quon::Record` of the shared values of its items and back (a copy each
// way, at any depth: the values are immutable, so a copy is the same value);
// a Qn function becomes a `Quon::Function` that a host can call (and that
// comes back as the same function); every other shared value (nothing, a
// host function) is carried as a `Foreign`.
//
// A function that a module exported does not keep the module alive: it
// holds a `Liveness` cell that the module's program clears when it goes,
// and a call after that raises an error instead of running.
#ifndef QN_BRIDGE_H
#define QN_BRIDGE_H

#include <quon/quon.h>

#include <vector>

#include "code/program.h"
#include "values/cell.h"
#include "values/values.h"

namespace qn {

// A shared value for `value`, with one reference for the caller; null for
// a cell without a value.
Quon::Handle<Quon::Value const> Share(Cell const& value);

// The Qn value for a shared value, in a cell that owns its reference; a
// null one is nothing.
Cell Adopt(Quon::Value const* value);

// The Qn function behind a shared value that `Share` made of it, while its
// program lives; otherwise null.
Object const* Unwrap(Quon::Value const& value);

// Calls a host function from Qn with `count` arguments; the result goes to
// `result` (which holds no value on entry). An error that the function
// raises without a position is raised again at `site`, with the same code
// and items; `std::bad_alloc` leaves as itself; anything else it throws
// becomes an error at `site` naming the function. The machine's
// `ForeignCall` (machine.h).
void CallForeign(Quon::Function const& function, Cell const* arguments, std::uint32_t count,
                 Quon::Tag const& site, Cell& result);

// Sets the exports' values from the globals of `program`, which ran, as
// shared values that any host can read; gives back each one's object, in
// the order of `program.exported`.
std::vector<Quon::Handle<Object const>> PublishExports(Program& program);

}  // namespace qn

#endif  // QN_BRIDGE_H
