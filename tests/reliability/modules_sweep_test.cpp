// SPDX-License-Identifier: MIT
// Allocation-failure sweeps over module states, compositions and modules.
// Whatever allocation fails, std::bad_alloc reaches the caller, no block is
// left over, the shared ready state and every phase keep their counts, and
// a module that survives a failed update is whole and usable.
#include <gtest/gtest.h>
#include <quon/quon.h>

#include <sstream>
#include <string>
#include <vector>

#include "reliability/sweep.h"

namespace {

using quon_test::CountOf;
using quon_test::Sweep;
using quon_test::Unarmed;

std::string Long(char const* stem) {
  return std::string(stem) + " that is long enough to need a block of its own";
}

// Errors with details that need blocks, made unarmed.
std::vector<Quon::Error> SomeErrors(int count) {
  std::vector<Quon::Error> errors;
  for (int i = 0; i < count; ++i) {
    errors.emplace_back(10 + i, Quon::Tag(i, i + 3));
    errors.back() << Long("unknown name") << std::to_string(i);
  }
  return errors;
}

Range<Quon::Error const> RangeOf(std::vector<Quon::Error> const& errors) {
  return Range<Quon::Error const>(errors.data(), errors.data() + errors.size());
}

// The count of the shared ready state, with the reference read back.
unsigned int ReadyCount() {
  auto const ready = Quon::Adopt(Quon::NewState());
  return CountOf(ready.get());
}

TEST(ModulesSweep, FailedStatesFromErrors) {
  std::vector<Quon::Error> const errors = SomeErrors(6);
  Sweep("failed states from errors", [&] {
    auto const state = Quon::Adopt(Quon::NewState(RangeOf(errors)));
    auto const empty = Quon::Adopt(Quon::NewState(Range<Quon::Error const>()));
    Unarmed unarmed;
    ASSERT_EQ(state->GetErrors().size(), errors.size());
    EXPECT_EQ(state->GetErrors().begin()[5].GetDetails(" "), Long("unknown name") + " 5");
    EXPECT_EQ(state->GetErrors().begin()[5].GetCode(), 15u);
    EXPECT_TRUE(empty->GetErrors().empty());
  });
}

// A phase that counts how often it ran.
struct Step : Quon::Phase {
  void* Apply(void* item) override {
    ++runs;
    return item;
  }
  int runs = 0;
};

TEST(ModulesSweep, Compositions) {
  Quon::Handle<Step> const held[3] = {Quon::Adopt(new Step), Quon::Adopt(new Step),
                                      Quon::Adopt(new Step)};
  Step* const steps[3] = {held[0].get(), held[1].get(), held[2].get()};
  auto const shared_identity = Quon::Adopt(Quon::NewDefaultPhase());
  Quon::Phase* const identity = shared_identity.get();
  unsigned int const identity_count = CountOf(identity);
  Sweep(
      "compositions",
      [&] {
        Quon::Phase* const inner_phases[] = {steps[0], identity, nullptr, steps[1]};
        auto const inner = Quon::Adopt(
            Quon::NewDefaultPhase(Range<Quon::Phase* const>(inner_phases, inner_phases + 4)));
        Quon::Phase* const outer_phases[] = {inner.get(), steps[2], inner.get()};
        auto const outer = Quon::Adopt(
            Quon::NewDefaultPhase(Range<Quon::Phase* const>(outer_phases, outer_phases + 3)));
        auto const empty = Quon::Adopt(Quon::NewDefaultPhase(Range<Quon::Phase* const>()));
        int item = 0;
        EXPECT_EQ(outer->Apply(&item), &item);
        EXPECT_EQ(empty->Apply(&item), &item);
      },
      [&] {
        for (Step* step : steps) EXPECT_EQ(CountOf(step), 1u);
        EXPECT_EQ(CountOf(identity), identity_count);
      });
  EXPECT_EQ(steps[0]->runs, 2);
}

// A language's state for a compiled module.
struct Compiled : Quon::Module::State {
  unsigned int GetStage() const override { return 1; }
};

TEST(ModulesSweep, ModulesWithStates) {
  std::vector<Quon::Error> const errors = SomeErrors(3);
  std::string const name = Long("module name");
  std::string const path = Long("path/to/the/module");
  std::string const text = Long("text of the module");
  unsigned int const ready = ReadyCount();
  Sweep(
      "modules with states",
      [&] {
        Quon::Module module(name, path);
        try {
          module.SetText(text);
        } catch (std::bad_alloc const&) {
          Unarmed unarmed;
          EXPECT_TRUE(module.GetText().empty());
          EXPECT_EQ(std::string(module.GetName()), name);
          throw;
        }
        auto const copy = Quon::Adopt(new Quon::Module(module));
        module.SetState(Quon::NewState(RangeOf(errors)));
        EXPECT_TRUE(module.HasErrors());
        Quon::Module other;
        try {
          other = module;
        } catch (std::bad_alloc const&) {
          // A failed assignment leaves a module that still holds a state.
          Unarmed unarmed;
          EXPECT_NE(other.GetState(), nullptr);
          EXPECT_NE(quon_test::PrintOf(other).find("Quon::Module::State"), std::string::npos);
          throw;
        }
        EXPECT_EQ(other.GetErrors().size(), 3u);
        other.SetState(new Compiled);
        EXPECT_TRUE(other.IsCompiled());
        quon_test::PrintOf(module);
        quon_test::PrintOf(*copy);
        quon_test::PrintOf(other);
      },
      [&] { EXPECT_EQ(ReadyCount(), ready); });
}

}  // namespace
