// SPDX-License-Identifier: MIT
// `Machine`: the evaluator that runs a compiled program's top-level
// statements, walking the syntax tree.
//
// Faults leave through `Quon::OnError`, which throws them as `Quon::Error`
// with the tag of the node where they happened; the interpreter catches them
// and keeps them as the program's errors.
#ifndef QN_EVALUATE_H
#define QN_EVALUATE_H

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "program.h"
#include "syntax.h"
#include "values.h"

namespace qn {

// The longest string a program may build, in bytes.
inline constexpr std::size_t kMaxString = std::size_t{64} << 20;

// Raises the error `code` at `site` with `message`; never returns.
[[noreturn]] void Raise(Syntax const& site, unsigned code, std::string const& message);

class Machine {
 public:
  // `print` writes to `out`.
  explicit Machine(std::ostream& out);
  ~Machine();
  Machine(Machine const&) = delete;
  Machine& operator=(Machine const&) = delete;

  // Runs `program`, whose globals are empty and whose external values are
  // fetched. The globals it sets stay in the program. The run takes place on
  // a thread of its own with a large stack (`kStack`, reserved, committed
  // only as it is used), so that deep recursion is limited by that stack and
  // not by the caller's; `Run` waits for it, and its fault comes out here.
  // When no such thread can be had, the run takes place on the caller's.
  void Run(Program& program);

  // Calls `function` with `arguments` (as many as it has parameters) on the
  // caller's thread, for a host; its recursion is limited by that thread's
  // stack. A fault comes out as the `Quon::Error`, and `chain` then names
  // the functions whose calls it left.
  Ref Apply(Function const& function, std::vector<Ref> const& arguments);

  // The functions whose calls the last fault left, innermost first.
  std::vector<char const*> const& chain() const { return chain_; }

  static const std::size_t kStack;

 private:
  static void* RunThread(void* job);
  void RunHere(Program& program);

  // The helpers stay out of line so that `Evaluate`, which every level of
  // every call goes through, keeps a small frame: deeper recursion fits.
  Ref Evaluate(Syntax const& node);
  void Perform(Syntax const& statement);
  Ref Name(qn::Name const& name);
  [[gnu::noinline]] Ref Unary(qn::Unary const& node);
  [[gnu::noinline]] Ref Binary(qn::Binary const& node);
  [[gnu::noinline]] Ref Logical(qn::Binary const& node);
  [[gnu::noinline]] Ref Call(qn::Call const& call);
  [[gnu::noinline]] Ref Block(qn::Block const& block);
  [[gnu::noinline]] void Print(qn::Print const& print);
  void CheckStack(Syntax const& site) const;
  void Pop(std::size_t size);

  std::ostream& out_;
  // Frames of the calls in progress, one reference per non-null slot; the
  // running frame starts at `base_`.
  std::vector<Object const*> stack_;
  std::size_t base_ = 0;
  Program* program_ = nullptr;  // whose globals the running code reads
  std::uintptr_t guard_ = 0;    // calls below this stack address are refused
  std::vector<char const*> chain_;
};

}  // namespace qn

#endif  // QN_EVALUATE_H
