// SPDX-License-Identifier: MIT
// `Machine`: runs a compiled program's register code (code.h) on a stack of
// its own (stack.h), so that the depth of recursion is bounded by that
// stack's limits rather than by the native stack.
//
// A fault leaves through `Quon::OnError`, which throws it as a `Quon::Error`
// whose tag is the span of the failing expression; `trace` then holds one
// note per call that led there, innermost first.
#ifndef QN_MACHINE_H
#define QN_MACHINE_H

#include <quon/quon.h>

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "code/code.h"
#include "code/program.h"
#include "run/stack.h"

namespace qn {

class Machine {
 public:
  // `print` writes to `out`.
  explicit Machine(std::ostream& out) : out_(out) {}
  Machine(Machine const&) = delete;
  Machine& operator=(Machine const&) = delete;

  // Runs `program`, whose globals are empty and whose external values are
  // fetched: first binds its functions, then runs its top-level code. The
  // globals it sets stay in the program.
  void Run(Program& program);

  // Calls `function` with `arguments` (as many as it has parameters), for
  // a host; the result, in a cell that owns its reference. A fault comes
  // out as the `Quon::Error`, and `chain` then names the functions whose
  // calls it left.
  Cell Apply(Function const& function, std::vector<Cell> const& arguments);

  // After a fault: the functions whose calls it left, innermost first.
  std::vector<char const*> const& chain() const { return chain_; }

  // After a fault: the calls that led to it, as notes (code `kNote`), the
  // innermost first; runs of calls from one place are told once, and a
  // long trace keeps its two ends.
  std::vector<Quon::Error> const& trace() const { return trace_; }

 private:
  // Runs `proto`'s code on the frame at `base` until the code ends.
  void Execute(Proto const& proto, std::size_t base);
  // The slow paths of the loop: strings, other kinds, and faults.
  [[gnu::noinline]] void Arithmetic(Instruction const& at, Proto const& proto, Cell& target,
                                    Cell const& x, Cell const& y);
  [[gnu::noinline]] bool Compare(Instruction const& at, Proto const& proto, Cell const& x,
                                 Cell const& y);
  bool Truth(Instruction const& at, Proto const& proto, Cell const& x, Op op, char const* left) {
    if (x.kind == Cell::kBoolean) return x.boolean;
    return NotBoolean(at, proto, x, op, left);
  }
  [[noreturn, gnu::noinline]] bool NotBoolean(Instruction const& at, Proto const& proto,
                                              Cell const& x, Op op, char const* left);
  [[noreturn]] void Fail(Instruction const* at, Proto const& proto, unsigned code,
                         std::string const& message);
  // Raises the fault of a call at `at` whose callee is not a function, or
  // not one of as many parameters as the call has arguments.
  [[noreturn, gnu::noinline]] void CallFault(Instruction const* at, Proto const& proto,
                                             Cell const& callee);
  // Fills `trace_` and `chain_` for a fault in `proto`.
  void Trace(Proto const& proto);
  // The fault `kOutOfMemory` for passing the memory budget (budget.h) at
  // `at`.
  [[noreturn]] void OutOfMemory(Instruction const* at, Proto const& proto);
  // The fault at `at` when the stack refused registers or a call record:
  // the memory budget's, or "recursion is too deep".
  [[noreturn]] void StackFull(Instruction const* at, Proto const& proto);
  // Every `kCallsPerCheck` calls: the fault `kInterrupted` at the call `at`
  // once an interrupt was requested (interrupt.h), the fault `kTimeLimit`
  // once the deadline of the budget in force (budget.h) has passed.
  [[gnu::noinline]] void CheckTime(Instruction const& at, Proto const& proto);

  static constexpr std::uint32_t kCallsPerCheck = 1u << 12;

  std::ostream& out_;
  Stack stack_;
  std::vector<Quon::Error> trace_;
  std::vector<char const*> chain_;
  std::uint32_t countdown_ = kCallsPerCheck;
};

}  // namespace qn

#endif  // QN_MACHINE_H
