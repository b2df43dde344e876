// SPDX-License-Identifier: MIT
// `UnitPhase`: the base of the language's phases. Its `Apply` takes a `Unit`
// as the item, runs the phase on it when `Wanted` says so (by default: when
// no earlier step found errors or asked to compile again the whole way), and
// returns it for the next phase. Errors go through the component's
// `OnError`, which collects them into the unit being worked on.
#ifndef QN_PHASE_H
#define QN_PHASE_H

#include <quon/quon.h>

#include <string>

#include "unit.h"

namespace qn {

class UnitPhase : public Quon::Phase {
 public:
  void* Apply(void* item) final;
  void OnError(Quon::Error& error) const override;

  // Reports the error `code` at `tag` with `message` through `OnError`.
  void Report(Quon::Tag const& tag, unsigned code, std::string const& message) const;

 protected:
  virtual bool Wanted(Unit const& unit) const { return unit.diagnostics.empty() && !unit.retry; }
  virtual void Run(Unit& unit) = 0;

 private:
  // The unit being worked on. A phase may run again inside itself (resolving
  // an import compiles that module through the same pipeline), so `Apply`
  // saves and restores it.
  Unit* unit_ = nullptr;
};

}  // namespace qn

#endif  // QN_PHASE_H
