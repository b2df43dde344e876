// SPDX-License-Identifier: MIT
// The memory account and the budget in force.
#include "support/budget.h"

namespace qn {
namespace budget {

namespace {

std::size_t used = 0;
std::size_t memory = kDefaultMemory;
Clock::time_point deadline = Clock::time_point::max();

}  // namespace

std::size_t Used() noexcept { return used; }
std::size_t Memory() noexcept { return memory; }
Clock::time_point Deadline() noexcept { return deadline; }

std::string SizeText(std::size_t bytes) {
  if (bytes % (std::size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes % (std::size_t{1} << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

void Take(std::size_t bytes) {
  if (bytes > memory || used > memory - bytes) throw OverBudget();
  used += bytes;
}

void Give(std::size_t bytes) noexcept { used = bytes > used ? 0 : used - bytes; }

Scope::Scope(std::size_t memory_budget, std::chrono::milliseconds time) noexcept
    : memory_(memory), deadline_(deadline) {
  // An inner budget never loosens the one it is put in force within.
  if (memory_budget < memory) memory = memory_budget;
  Clock::time_point const now = Clock::now();
  if (time.count() > 0 && time < deadline - now) {
    deadline = now + std::chrono::duration_cast<Clock::duration>(time);
  }
}

Scope::~Scope() {
  memory = memory_;
  deadline = deadline_;
}

}  // namespace budget
}  // namespace qn
