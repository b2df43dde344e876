// SPDX-License-Identifier: MIT
// The interpreter's default environment: one shared environment without
// bindings, so that an interpreter without globals of its own still answers
// every environment query.
#include "object/shared.h"
#include "quon/presentation.h"
#include "quon/symbols.h"

namespace Quon {

// Walks nothing; every other operation keeps the interface's default, so it
// counts 0, finds nothing and refuses every change. Hidden: reached only
// through `GetEnvironment` (a nested class would otherwise take the exported
// visibility of `Interpreter`).
struct __attribute__((visibility("hidden"))) Interpreter::empty : Environment {
  void Destroy() override {}
  void Accept(Visitor&) const override {}
};

Environment* Interpreter::GetEnvironment() const {
  // Built on first use with the count of 1 that nobody gives back, and never
  // destroyed: a surplus Detach leaves it alive.
  static Shared<empty> shared;
  return shared.get();
}

bool Interpreter::SetEnvironment(Environment*) { return false; }

}  // namespace Quon
