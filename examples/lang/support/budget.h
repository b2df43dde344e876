// SPDX-License-Identifier: MIT
// What a Qn run may use. Memory: every live string and the registers and
// call records of a machine's stack are counted in the account of the
// interpreter that made them (each interpreter has its own, so two never
// starve each other), against that interpreter's memory budget (1 GiB
// unless the host sets another), so that a program that builds ever more or
// ever longer strings, or recurses ever deeper, ends with the runtime fault
// "out of memory" at the expression that asked, long before the machine runs
// out. Time: a run may be given a deadline, which calls and every operation
// whose cost grows with its input check.
//
// Like the rest of the plug-in, accounts are used by one thread at a time.
#ifndef QN_BUDGET_H
#define QN_BUDGET_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

namespace qn {

// Thrown when memory would pass the budget. A `std::bad_alloc`, so that code
// written to survive running out of memory survives this too; the machine
// turns it into the fault `kOutOfMemory` at the instruction that asked.
struct OverBudget : std::bad_alloc {
  char const* what() const noexcept override { return "Qn's memory budget is exceeded"; }
};

// Thrown by `budget::Spend` once the deadline in force has passed, or an
// interrupt was requested; the machine turns it into the fault `kTimeLimit`
// (or `kInterrupted`) at the instruction that was working.
struct OverTime {};

namespace budget {

// The memory budget of a run unless the host sets another: far below what
// machines have, far above what real programs need.
inline constexpr std::size_t kDefaultMemory = std::size_t{1} << 30;

// The interpreter's options for them, as hosts know them (`SetOption` and
// `GetOption`, the value as decimal text): the memory budget in bytes, the
// time budget of each `Execute` (and of each host's call of an exported
// function) in milliseconds (0, the default, for none), and, only to read,
// the bytes its account holds now.
inline constexpr unsigned kMemoryOption = 2;
inline constexpr unsigned kTimeOption = 3;
inline constexpr unsigned kMemoryUsedOption = 5;

using Clock = std::chrono::steady_clock;

// One interpreter's memory: the bytes held now by what it made, and its
// budget. Counted by hand (`Attach`, `Detach`): the interpreter holds one
// reference, and so does every string it made, which may outlive it.
//
//   auto* account = new budget::Account;  // one reference
//   account->Detach();                    // gone once nothing holds it
class Account {
 public:
  Account() = default;
  Account(Account const&) = delete;
  Account& operator=(Account const&) = delete;

  std::size_t used() const noexcept { return used_; }
  std::size_t memory() const noexcept { return memory_; }
  void set_memory(std::size_t memory) noexcept { memory_ = memory; }

  // Counts `bytes` more as held. Throws `OverBudget`, counting nothing, when
  // that would pass the budget.
  void Take(std::size_t bytes) {
    if (bytes > memory_ || used_ > memory_ - bytes) throw OverBudget();
    used_ += bytes;
  }
  // Counts `bytes` fewer as held.
  void Give(std::size_t bytes) noexcept { used_ = bytes > used_ ? 0 : used_ - bytes; }

  void Attach() noexcept { ++references_; }
  void Detach() noexcept {
    if (--references_ == 0) delete this;
  }

 private:
  ~Account() = default;

  std::size_t used_ = 0;
  std::size_t memory_ = kDefaultMemory;
  std::uint32_t references_ = 1;
};

// The account in force now: the one of the interpreter compiling or running,
// or, outside any, the plug-in's own (which never goes).
Account& Current() noexcept;
// The bytes that account holds now, and its budget.
std::size_t Used() noexcept;
std::size_t Memory() noexcept;
// The deadline in force now; `Clock::time_point::max()` for none.
Clock::time_point Deadline() noexcept;
// Whether the deadline in force has passed.
bool Expired() noexcept;

// `bytes` for a message: "64 MiB", "12 KiB" or "1000 bytes".
std::string SizeText(std::size_t bytes);

// Counts `bytes` more as held by the account in force. Throws `OverBudget`,
// counting nothing, when that would pass its budget.
void Take(std::size_t bytes);
// Counts `bytes` fewer as held by the account in force.
void Give(std::size_t bytes) noexcept;

// Counts work proportional to `bytes` (copied, compared, written); about
// every MiB of it looks at the clock and the interrupt request
// (interrupt.h), and throws `OverTime` once the deadline in force has
// passed or an interrupt was requested. Cheap enough for every string
// operation.
void Spend(std::size_t bytes);

// Puts `account` in force for as long as it lives, with a deadline `time`
// from now (none when `time` is zero), or the deadline in force already
// where that is sooner. The account and deadline it found are in force
// again after it.
//
//   budget::Scope scope(*account_, time_budget_);
//   machine.Run(program);
class Scope {
 public:
  Scope(Account& account, std::chrono::milliseconds time) noexcept;
  // The same for the account in force, whose budget is lowered to `memory`
  // (never raised) while the scope lives.
  Scope(std::size_t memory, std::chrono::milliseconds time) noexcept;
  ~Scope();
  Scope(Scope const&) = delete;
  Scope& operator=(Scope const&) = delete;

 private:
  Account* account_;
  std::size_t memory_;
  Clock::time_point deadline_;
};

}  // namespace budget

}  // namespace qn

#endif  // QN_BUDGET_H
