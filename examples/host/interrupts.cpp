// SPDX-License-Identifier: MIT
// The SIGINT handler of quon-run.
#include "interrupts.h"

#include <atomic>

namespace quon_run {

namespace {

// What the handler reads and writes: lock-free atomics only, and the entry
// point, which is set while no handler is installed.
std::atomic<bool> pressed{false};  // a press not yet answered
std::atomic<bool> waiting{false};  // the line reader waits for input
Quon::PluginInterruptFunction relay = nullptr;
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler uses the flags");

struct sigaction before;

extern "C" void OnInterrupt(int) {
  if (waiting.load()) {
    pressed.store(true);
    return;
  }
  if (!relay || pressed.exchange(true)) {
    // The default action, once this handler returns and SIGINT is unblocked.
    std::signal(SIGINT, SIG_DFL);
    std::raise(SIGINT);
    return;
  }
  relay();
}

}  // namespace

Interrupts::Interrupts(Quon::PluginInterruptFunction entry) {
  relay = entry;
  pressed.store(false);
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // Writes and reads that the signal interrupts go on; the line reader
  // waits in a call that SIGINT always ends.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &before);
}

Interrupts::~Interrupts() {
  sigaction(SIGINT, &before, nullptr);
  relay = nullptr;
}

bool Interrupts::Take() noexcept { return pressed.exchange(false); }

Interrupts::Waiting::Waiting() noexcept { waiting.store(true); }

Interrupts::Waiting::~Waiting() { waiting.store(false); }

}  // namespace quon_run
