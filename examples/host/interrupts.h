// SPDX-License-Identifier: MIT
// Ctrl-C in quon-run. While an `Interrupts` lives, SIGINT is handled:
// - while the line reader waits for a line (`Waiting`), a press is only
//   noted, and the reader clears the line;
// - otherwise, when the plug-in being called (`Relay`) exports
//   `quon_plugin_interrupt`, the press is relayed to it, and the run in
//   progress stops with the plug-in's diagnostic; the host takes the press
//   (`Take`) once the call into the plug-in has returned. A second press
//   before that ends quon-run the way SIGINT does by default, so that a
//   plug-in that does not answer can still be stopped;
// - with a plug-in that has no such entry point, SIGINT keeps its default
//   action outside the line reader.
// A program started with SIGINT ignored keeps ignoring it.
//
//   quon_run::Interrupts interrupts;
//   quon_run::Interrupts::Relay(language.Interrupt());
//   interpreter.Execute(module);
//   if (quon_run::Interrupts::Take()) ...  // Ctrl-C was pressed
#ifndef QUON_RUN_INTERRUPTS_H
#define QUON_RUN_INTERRUPTS_H

#include <quon/plugin.h>

#include <csignal>

namespace quon_run {

// The exit status of a program stopped by Ctrl-C, as shells give it.
inline constexpr int kInterruptedStatus = 128 + SIGINT;

// One at a time; the action SIGINT had before is restored when it goes.
class Interrupts {
 public:
  // Handles SIGINT, relaying it to no plug-in until `Relay` names one.
  Interrupts();
  ~Interrupts();
  Interrupts(Interrupts const&) = delete;
  Interrupts& operator=(Interrupts const&) = delete;

  // Relays SIGINT to `entry` from now on, to none when it is null. The
  // entry must stay loaded while it is relayed to or the `Interrupts` lives.
  static void Relay(Quon::PluginInterruptFunction entry) noexcept;
  // True when Ctrl-C was pressed since the last call, which answers it.
  static bool Take() noexcept;

  // Marks the line reader's wait for input while it lives.
  class Waiting {
   public:
    Waiting() noexcept;
    ~Waiting();
    Waiting(Waiting const&) = delete;
    Waiting& operator=(Waiting const&) = delete;
  };
};

}  // namespace quon_run

#endif  // QUON_RUN_INTERRUPTS_H
