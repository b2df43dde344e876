// SPDX-License-Identifier: MIT
// The interpreter's default environment: one shared environment without
// bindings, so that an interpreter without globals of its own still answers
// every environment query.
#include "quon/presentation.h"
#include "quon/symbols.h"

namespace Quon {

// Walks nothing; every other operation keeps the interface's default, so it
// counts 0, finds nothing and refuses every change. Hidden: reached only
// through `GetEnvironment` (a nested class would otherwise take the exported
// visibility of `Interpreter`).
struct __attribute__((visibility("hidden"))) Interpreter::empty : Environment {
  void Accept(Visitor&) const override {}
};

Environment* Interpreter::GetEnvironment() const {
  // Built on first use with the count of 1 that nobody gives back; destroyed
  // by static destruction when the library is unloaded.
  static empty shared;
  return &shared;
}

bool Interpreter::SetEnvironment(Environment*) { return false; }

}  // namespace Quon
