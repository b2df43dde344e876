// SPDX-License-Identifier: MIT
// The declare phase: binds every exported module-level name in the
// program's exports, by the signature (name, type text, module name) that
// importers see; the values follow when the module runs.
#include "phases/phase.h"

namespace qn {

namespace {

class DeclarePhase final : public UnitPhase {
 protected:
  void Run(Unit& unit) override {
    // At the end, and only for a unit that compiles.
    if (unit.step != Step::kEnd || !unit.diagnostics.empty() || unit.retry) return;
    Program& program = unit.program;
    program.global_names.reserve(unit.globals.size());
    for (std::uint32_t slot = 0; slot < unit.globals.size(); ++slot) {
      Global const& global = unit.globals[slot];
      program.global_names.push_back(global.name);
      if (!global.exported) continue;
      Quon::Signature signature(global.name, global.type.Text(), program.name);
      program.exports->AddValue(signature);
      program.exported.push_back(Exported{signature, slot});
    }
  }
};

}  // namespace

Quon::Phase* NewDeclarePhase() { return new DeclarePhase; }

}  // namespace qn
