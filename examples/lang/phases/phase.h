// SPDX-License-Identifier: MIT
// `UnitPhase`: the base of the language's phases. Its `Apply` takes a `Unit`
// as the item, runs the phase's step on it (see unit.h), and returns it for
// the next phase. Whether a phase takes part is asked once, as it begins:
// `Wanted` (by default: when no earlier step found errors or asked to
// compile again the whole way); the later steps then follow from that. Errors go through the
// component's `OnError`, which collects them into the unit being worked on.
#ifndef QN_PHASE_H
#define QN_PHASE_H

#include <quon/quon.h>

#include <memory>
#include <string>

#include "phases/unit.h"

namespace qn {

class UnitPhase : public Quon::Phase {
 public:
  void* Apply(void* item) final;
  void OnError(Quon::Error& error) const override;

  // Reports the error `code` at `tag` with `message` through `OnError`.
  void Report(Quon::Tag const& tag, unsigned code, std::string const& message) const;

 protected:
  virtual bool Wanted(Unit const& unit) const { return unit.diagnostics.empty() && !unit.retry; }
  // Takes the unit's step; after a `Wanted` that said no, only the steps
  // after `kBegin` come (`TakeStep` then finds no state).
  virtual void Run(Unit& unit) = 0;

 private:
  // The unit being worked on. A phase may run again inside itself (resolving
  // an import compiles that module through the same pipeline), so `Apply`
  // saves and restores it.
  Unit* unit_ = nullptr;
};

// Carries out `unit`'s step for a phase whose work is done by a `Worker`
// made of the phase and the unit: `Start` (false: nothing is kept, and the
// later steps do nothing), then `Next` for each statement and `Finish`,
// with the worker kept in `state` from the first step to the last. Whether
// the phase runs at all is decided when it begins (`UnitPhase::Wanted`).
template <class Worker, class Phase>
void TakeStep(Phase& phase, Unit& unit, std::unique_ptr<PhaseState>& state) {
  switch (unit.step) {
    case Step::kBegin: {
      auto worker = std::make_unique<Worker>(phase, unit);
      if (worker->Start()) state = std::move(worker);
      return;
    }
    case Step::kStatement:
      if (state) static_cast<Worker&>(*state).Next(*unit.statement);
      return;
    case Step::kEnd:
      if (state) static_cast<Worker&>(*state).Finish();
      state.reset();
      return;
  }
}

}  // namespace qn

#endif  // QN_PHASE_H
