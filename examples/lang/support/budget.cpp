// SPDX-License-Identifier: MIT
// The account and the deadline in force.
#include "support/budget.h"

#include <new>

#include "support/interrupt.h"

namespace qn {
namespace budget {

namespace {

// How much work passes between two looks at the clock.
constexpr std::ptrdiff_t kWorkPerCheck = std::ptrdiff_t{1} << 20;

// The plug-in's own account, for what is made outside any interpreter's
// compile or run; it never goes (its first reference is never given back),
// and it lives in static storage, so that nothing is left on the heap when
// the plug-in is unloaded.
Account& Own() noexcept {
  alignas(Account) static unsigned char storage[sizeof(Account)];
  static Account* const own = new (storage) Account;
  return *own;
}

Account* current = nullptr;  // null: the plug-in's own
Clock::time_point deadline = Clock::time_point::max();
std::ptrdiff_t work = kWorkPerCheck;

}  // namespace

Account& Current() noexcept { return current ? *current : Own(); }
std::size_t Used() noexcept { return Current().used(); }
std::size_t Memory() noexcept { return Current().memory(); }
Clock::time_point Deadline() noexcept { return deadline; }

bool Expired() noexcept { return deadline != Clock::time_point::max() && Clock::now() >= deadline; }

std::string SizeText(std::size_t bytes) {
  if (bytes % (std::size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes % (std::size_t{1} << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

void Take(std::size_t bytes) { Current().Take(bytes); }
void Give(std::size_t bytes) noexcept { Current().Give(bytes); }

void Spend(std::size_t bytes) {
  work -= static_cast<std::ptrdiff_t>(bytes < std::size_t{1} << 30 ? bytes : std::size_t{1} << 30);
  if (work > 0) return;
  work = kWorkPerCheck;
  if (Expired() || interrupt::Requested()) throw OverTime();
}

Scope::Scope(Account& account, std::chrono::milliseconds time) noexcept
    : account_(current), memory_(account.memory()), deadline_(deadline) {
  current = &account;
  Clock::time_point const now = Clock::now();
  if (time.count() > 0 && time < deadline - now) {
    deadline = now + std::chrono::duration_cast<Clock::duration>(time);
  }
}

Scope::Scope(std::size_t memory, std::chrono::milliseconds time) noexcept : Scope(Current(), time) {
  // An inner budget never loosens the one it is put in force within.
  if (memory < memory_) Current().set_memory(memory);
}

Scope::~Scope() {
  Current().set_memory(memory_);
  current = account_;
  deadline = deadline_;
}

}  // namespace budget
}  // namespace qn
