// SPDX-License-Identifier: MIT
// What a Qn run may use. Memory: every live string and the registers and
// call records of every machine's stack are counted, in one account for the
// whole plug-in, against the memory budget of the run in progress (1 GiB
// unless the host sets another), so that a program that builds ever more or
// ever longer strings, or recurses ever deeper, ends with the runtime fault
// "out of memory" at the expression that asked, long before the machine runs
// out. Time: a run may be given a deadline, which calls check.
//
// Like the rest of the plug-in, the account is used by one thread at a time.
#ifndef QN_BUDGET_H
#define QN_BUDGET_H

#include <chrono>
#include <cstddef>
#include <new>
#include <string>

namespace qn {

// Thrown when memory would pass the budget. A `std::bad_alloc`, so that code
// written to survive running out of memory survives this too; the machine
// turns it into the fault `kOutOfMemory` at the instruction that asked.
struct OverBudget : std::bad_alloc {
  char const* what() const noexcept override { return "Qn's memory budget is exceeded"; }
};

namespace budget {

// The memory budget of a run unless the host sets another: far below what
// machines have, far above what real programs need.
inline constexpr std::size_t kDefaultMemory = std::size_t{1} << 30;

// The interpreter's options for them, as hosts know them (`SetOption` and
// `GetOption`, the value as decimal text): the memory budget in bytes, and
// the time budget of each `Execute` in milliseconds (0, the default, for
// none).
inline constexpr unsigned kMemoryOption = 2;
inline constexpr unsigned kTimeOption = 3;

using Clock = std::chrono::steady_clock;

// The bytes held now by strings and machine stacks.
std::size_t Used() noexcept;
// The budget in force now.
std::size_t Memory() noexcept;
// The deadline in force now; `Clock::time_point::max()` for none.
Clock::time_point Deadline() noexcept;

// `bytes` for a message: "64 MiB", "12 KiB" or "1000 bytes".
std::string SizeText(std::size_t bytes);

// Counts `bytes` more as held. Throws `OverBudget`, counting nothing, when
// that would pass the budget in force.
void Take(std::size_t bytes);
// Counts `bytes` fewer as held.
void Give(std::size_t bytes) noexcept;

// Puts a budget in force for as long as it lives: `memory` bytes, and a
// deadline `time` from now (none when `time` is zero), or the budget in
// force already where that is tighter. The budget it found is in force
// again after it.
//
//   budget::Scope scope(memory_budget_, time_budget_);
//   machine.Run(program);
class Scope {
 public:
  Scope(std::size_t memory, std::chrono::milliseconds time) noexcept;
  ~Scope();
  Scope(Scope const&) = delete;
  Scope& operator=(Scope const&) = delete;

 private:
  std::size_t memory_;
  Clock::time_point deadline_;
};

}  // namespace budget

}  // namespace qn

#endif  // QN_BUDGET_H
