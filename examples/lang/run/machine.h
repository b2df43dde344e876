// SPDX-License-Identifier: MIT
// `Machine`: runs a compiled program's register code (code.h) on a stack of
// its own (stack.h), so that the depth of recursion is bounded by that
// stack's limits rather than by the native stack. Owned by the run of an
// interpreter (run.h). Re-entrant: a host function that calls a Qn function
// back goes on on the same stack, above the frame of the call that reached
// the host; such host frames nest at most `kMaxHostDepth` deep, since each
// takes native stack.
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

// How the machine calls a host function (the bridge's `CallForeign`, in
// the layer above): with `count` arguments, its result to `result`, which
// holds no value on entry; what the function raises comes out as a
// `Quon::Error` placed at `site`, or as `std::bad_alloc`.
using ForeignCall = void (*)(Quon::Function const& function, Cell const* arguments,
                             std::uint32_t count, Quon::Tag const& site, Cell& result);

class Machine {
 public:
  // The most runs and calls for a host in progress at once, one inside
  // another (each through a host function called by the one before).
  static constexpr unsigned kMaxHostDepth = 200;

  // `print` writes to `out`; the stack counts in `account`; host functions
  // are called through `call`. `out` and `account` must outlive the machine.
  Machine(std::ostream& out, budget::Account& account, ForeignCall call)
      : out_(out), stack_(account), call_(call) {}
  Machine(Machine const&) = delete;
  Machine& operator=(Machine const&) = delete;

  // Runs `program`, whose globals are empty and whose external values are
  // fetched: first binds its functions, then runs its top-level code. The
  // globals it sets stay in the program.
  void Run(Program& program);

  // Calls `function` with `count` arguments (as many as it has
  // parameters), for a host; the result, in a cell that owns its reference.
  // A fault comes out as the `Quon::Error`, and `chain` then names the
  // functions whose calls it left.
  // With `taken` (which is `arguments`), the callee's registers take over
  // the references of the arguments, whose cells are left empty.
  Cell Apply(FunctionObject const& function, Cell const* arguments, std::uint32_t count,
             Cell* taken = nullptr);

  // Calls any callable value for native code that the machine called (a
  // builtin), on top of the frame of the call that reached it, with `count`
  // arguments; the result, in a cell that owns its reference. A callee that
  // is not a function, or not of `count` parameters, is a `Fault` (placed at
  // that call); a fault inside the callee leaves as its `Quon::Error`, with
  // the trace through that call.
  Cell CallValue(Cell const& callee, Cell const* arguments, std::uint32_t count);
  // The same, taking over the references that `arguments` hold: the cells
  // are left empty, also when the call fails.
  Cell CallValueTaking(Cell const& callee, Cell* arguments, std::uint32_t count);

  // Gives back the memory of the stack and of the code unpacked; only
  // between runs.
  void Free() {
    stack_.Free();
    pieces_.Free();
  }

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
  // Calls the host function `callee` with the `at->c` arguments from
  // register `first` of the frame at `base`; its result goes to `result`.
  // Whatever the function throws leaves as a fault at `at`.
  [[gnu::noinline]] void CallHost(Instruction const& at, Proto const& proto, std::size_t base,
                                  std::uint32_t first, Cell const& callee, Cell& result);
  // Makes the anonymous function of `at` into R[a], from the registers `r`
  // of the frame that runs `proto`.
  [[gnu::noinline]] void MakeClosure(Instruction const& at, Proto const& proto, Cell* r);
  // Copies what `function` captured into its frame, which starts at `frame`.
  [[gnu::noinline]] static void Bind(FunctionObject const& function, Cell* frame);
  // Calls `builtin` with the `at.c` arguments from register `first` of the
  // frame at `base`; its result goes to `result`. What it raises leaves as a
  // fault at `at`.
  [[gnu::noinline]] void CallBuiltin(Instruction const& at, Proto const& proto, std::size_t base,
                                     std::uint32_t first, Builtin const& builtin, Cell& result);
  // The operations of lists and records (compound_ops.cpp): `at` is one of
  // their opcodes, `r` the frame's registers.
  [[gnu::noinline]] void Compound(Instruction const& at, Proto const& proto, Cell* r,
                                  Cell const* constants);
  // `R[b] + [R[c]]` into R[a], for `AddItem`.
  [[gnu::noinline]] void AddItem(Instruction const& at, Proto const& proto, Cell* r);
  // `x + y` of two lists into `target`: in place when `target` is `x` and
  // holds the one reference on its list.
  void JoinLists(Instruction const& at, Proto const& proto, Cell& target, Cell const& x,
                 Cell const& y);
  // Writes the `at->c` values from register `at->a` on as one line.
  [[gnu::noinline]] void Print(Instruction const& at, Proto const& proto, Cell const* values);
  // Equality of `x` and `y`, which are not both numbers.
  [[gnu::noinline]] bool Same(Instruction const& at, Proto const& proto, Cell const& x,
                              Cell const& y);
  // The fault `kTimeLimit` at `at`.
  [[noreturn]] void TimeUp(Instruction const* at, Proto const& proto);
  // Begins an entry (a run, or a call for a host) at the top of the stack:
  // the register its frames start from. Raises "recursion is too deep" past
  // `kMaxHostDepth`.
  std::size_t Enter(Proto const& proto);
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

  // Where a host was called from, for each call of a host in progress: the
  // index of the record its callee's call pushed, the call that reached
  // the host, and that call's code.
  struct HostCall {
    std::size_t record;
    Instruction const* site;
    Proto const* proto;
  };

  std::ostream& out_;
  Stack stack_;
  UnpackedPiece pieces_;  // the top-level code running, unpacked
  ForeignCall const call_;
  std::vector<HostCall> hosts_;
  // While a host function runs: the first register above the frame that
  // called it, and that call.
  std::size_t top_ = 0;
  Instruction const* site_ = nullptr;
  Proto const* site_proto_ = nullptr;
  // Marks a call of native code (a host function, a builtin) at `at` of the
  // frame at `base` as the one in progress, for as long as it lives, and
  // gives back the one around it when it goes.
  class NativeSite;
  unsigned depth_ = 0;   // entries in progress
  bool traced_ = false;  // the fault in flight has its trace already
  std::vector<Quon::Error> trace_;
  std::vector<char const*> chain_;
  std::uint32_t countdown_ = kCallsPerCheck;
};

}  // namespace qn

#endif  // QN_MACHINE_H
