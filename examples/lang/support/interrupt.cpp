// SPDX-License-Identifier: MIT
// The interrupt request.
#include "support/interrupt.h"

#include <atomic>

namespace qn {
namespace interrupt {

namespace {

// Lock-free, so that storing to it is safe in a signal handler.
std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler stores to the flag");

}  // namespace

void Request() noexcept { requested.store(true, std::memory_order_relaxed); }

bool Requested() noexcept { return requested.load(std::memory_order_relaxed); }

void Clear() noexcept { requested.store(false, std::memory_order_relaxed); }

}  // namespace interrupt
}  // namespace qn
