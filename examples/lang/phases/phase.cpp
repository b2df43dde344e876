// SPDX-License-Identifier: MIT
// The base of the language's phases.
#include "phases/phase.h"

namespace qn {

namespace {

// Sets a pointer for the lifetime of the object and restores it afterwards,
// also when an exception leaves.
class Bind {
 public:
  Bind(Unit*& slot, Unit* value) : slot_(slot), saved_(slot) { slot_ = value; }
  ~Bind() { slot_ = saved_; }
  Bind(Bind const&) = delete;
  Bind& operator=(Bind const&) = delete;

 private:
  Unit*& slot_;
  Unit* saved_;
};

}  // namespace

void* UnitPhase::Apply(void* item) {
  Unit& unit = *static_cast<Unit*>(item);
  if (unit.step == Step::kBegin && !Wanted(unit)) return item;
  Bind bind(unit_, &unit);
  Run(unit);
  return item;
}

void UnitPhase::OnError(Quon::Error& error) const { unit_->diagnostics.Report(error); }

void UnitPhase::Report(Quon::Tag const& tag, unsigned code, std::string const& message) const {
  Quon::Error error = MakeError(code, tag, message);
  OnError(error);
}

}  // namespace qn
