// SPDX-License-Identifier: MIT
// The SIGINT handler of quon-run.
#include "interrupts.h"

#include <atomic>

namespace quon_run {

namespace {

// What the handler reads and writes: lock-free atomics only.
std::atomic<bool> pressed{false};  // a press not yet answered
std::atomic<bool> waiting{false};  // the line reader waits for input
std::atomic<Quon::PluginInterruptFunction> relay{nullptr};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler uses the flags");
static_assert(std::atomic<Quon::PluginInterruptFunction>::is_always_lock_free,
              "the signal handler reads the entry point");

struct sigaction before;
bool installed = false;

extern "C" void OnInterrupt(int) {
  if (waiting.load()) {
    pressed.store(true);
    return;
  }
  Quon::PluginInterruptFunction const entry = relay.load();
  if (!entry || pressed.exchange(true)) {
    // The default action, once this handler returns and SIGINT is unblocked.
    std::signal(SIGINT, SIG_DFL);
    std::raise(SIGINT);
    return;
  }
  entry();
}

}  // namespace

Interrupts::Interrupts() {
  relay.store(nullptr);
  pressed.store(false);
  // A program started with SIGINT ignored (in the background of a shell
  // without job control, say) keeps ignoring it.
  if (sigaction(SIGINT, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // Writes and reads that the signal interrupts go on; the line reader
  // waits in a call that SIGINT always ends.
  action.sa_flags = SA_RESTART;
  installed = sigaction(SIGINT, &action, nullptr) == 0;
}

Interrupts::~Interrupts() {
  if (installed) sigaction(SIGINT, &before, nullptr);
  installed = false;
  relay.store(nullptr);
}

void Interrupts::Relay(Quon::PluginInterruptFunction entry) noexcept { relay.store(entry); }

bool Interrupts::Take() noexcept { return pressed.exchange(false); }

Interrupts::Waiting::Waiting() noexcept { waiting.store(true); }

Interrupts::Waiting::~Waiting() { waiting.store(false); }

}  // namespace quon_run
