// SPDX-License-Identifier: MIT
// The plug-in's interrupt request: set by the host (from a signal handler,
// say) through the plug-in's interrupt entry point, seen by the render in
// progress at its next check, and dropped when a render starts.
#ifndef MUSTACHE_RENDER_INTERRUPT_H
#define MUSTACHE_RENDER_INTERRUPT_H

#include <atomic>

namespace mustache {

inline std::atomic<bool> interrupt_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from signal handlers");

// Async-signal-safe.
inline void RequestInterrupt() noexcept { interrupt_requested.store(true); }

}  // namespace mustache

#endif  // MUSTACHE_RENDER_INTERRUPT_H
