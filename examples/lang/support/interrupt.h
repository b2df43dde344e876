// SPDX-License-Identifier: MIT
// The plug-in's interrupt request: one flag for the whole plug-in, set from
// a host's signal handler or another thread (the entry point
// `quon_plugin_interrupt`), and read by a run at the places where it checks
// its deadline (budget.h), where it ends the run with the fault
// `kInterrupted`. A run clears it when it starts, so that a request made
// while nothing ran stops nothing.
//
//   interrupt::Clear();                       // a run starts
//   if (interrupt::Requested()) Fail(...);    // at a check point
#ifndef QN_INTERRUPT_H
#define QN_INTERRUPT_H

namespace qn {
namespace interrupt {

// Asks the run in progress, if any, to stop. Async-signal-safe: it only
// stores to a lock-free atomic flag.
void Request() noexcept;
// True once a request was made since the last `Clear`.
bool Requested() noexcept;
// Forgets any request made so far.
void Clear() noexcept;

}  // namespace interrupt
}  // namespace qn

#endif  // QN_INTERRUPT_H
