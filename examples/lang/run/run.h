// SPDX-License-Identifier: MIT
// `Run`: the one owner of everything an interpreter's runs use: the memory
// account, the deadline, the output stream and the machine with its call
// stack. Every road into Qn code goes through it: `Execute` of a module, a
// host's call of an exported function, and a Qn function called back from
// inside a host function, which goes on on the same call stack, so that the
// limits of calls and of memory hold across any mix of Qn and host frames.
//
// The outermost entry puts the interpreter's account and deadline in force
// (budget.h); entries within it share them; when it ends, the stack's
// memory is given back, so the account holds only what the programs keep.
#ifndef QN_RUN_H
#define QN_RUN_H

#include <quon/quon.h>

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <vector>

#include "code/program.h"
#include "code/runner.h"
#include "run/machine.h"
#include "support/budget.h"

namespace qn {

// What the run needs of the layer above it, the bridge to the host: how a
// host function is called, how a host's value becomes a Qn value (a cell
// that owns its reference), and how a module that ran publishes its
// exports (giving back each one's object).
struct Host {
  ForeignCall call;
  Cell (*adopt)(Quon::Value const* value);
  std::vector<Quon::Handle<Object const>> (*publish)(Program& program);
};

// Counted; the interpreter holds one reference and every program it
// compiled another, so a host may call an exported function as long as
// the function's program lives.
class Run final : public Runner {
 public:
  // `print` writes to `out`, which must outlive every entry; the host's
  // values and functions are reached through `host`.
  Run(std::ostream& out, Host const& host);
  ~Run() override;
  Run(Run const&) = delete;
  Run& operator=(Run const&) = delete;

  // The account that strings and stacks made by this interpreter count in.
  budget::Account& account() { return *account_.account; }
  budget::Account const& account() const { return *account_.account; }
  // The time budget of each outermost entry; zero for none.
  std::chrono::milliseconds time_budget() const { return time_budget_; }
  void set_time_budget(std::chrono::milliseconds time) { time_budget_ = time; }

  // Runs `program` after the programs it imports, each once: fetches the
  // values of its external names, runs its code and publishes its exports.
  // True when it ran (now or before); otherwise its results hold the error
  // and the calls that led to it, and it never runs again.
  bool Execute(Program& program);

  Cell Call(FunctionObject const& function, Cell const* arguments, std::uint32_t count) override;
  Cell CallValue(Cell const& callee, Cell const* arguments, std::uint32_t count) override;
  Cell CallValueTaking(Cell const& callee, Cell* arguments, std::uint32_t count) override;

 private:
  // An entry in progress: the outermost puts the budgets in force and
  // frees the stack when it ends.
  class Entry;

  // `Execute` within an entry.
  bool Enter(Program& program);
  // Marks `program` as failed with `error` added to its errors.
  static void Fail(Program& program, Quon::Error error);

  // One reference on the account, given back after the machine has gone.
  struct Held {
    budget::Account* account = new budget::Account;
    Held() = default;
    ~Held() { account->Detach(); }
    Held(Held const&) = delete;
    Held& operator=(Held const&) = delete;
  };

  Held account_;
  Host const host_;
  std::chrono::milliseconds time_budget_{0};
  Machine machine_;
  unsigned entries_ = 0;
};

}  // namespace qn

#endif  // QN_RUN_H
