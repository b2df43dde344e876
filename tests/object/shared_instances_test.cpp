// SPDX-License-Identifier: MIT
// The process-wide shared instances are never destroyed: a holder that gives
// back references it never took leaves each of them alive and the same.
#include <gtest/gtest.h>
#include <quon/modules.h>
#include <quon/presentation.h>
#include <quon/symbols.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/observe.h"

namespace {

using quon_test::CountOf;
using quon_test::DumpOf;

struct Plain : Quon::Interpreter {
  bool Compile(Quon::Module&) override { return false; }
  bool Execute(Quon::Module&) override { return false; }
};

TEST(SharedInstances, SurviveSurplusDetaches) {
  std::ostringstream stream;  // no interpreter: its formatter is the default
  Plain const interpreter;
  struct Case {
    char const* what;
    // The instance, any reference that was obtained with it given back.
    std::function<Attachment const*()> get;
    std::function<std::string(Attachment const*)> dump;
    std::string expected;  // the dump at the instance's own count of 1
  };
  for (Case const& c : std::vector<Case>{
           {"ready state",
            [] {
              Quon::Module::State* state = Quon::NewState();
              state->Detach();
              return state;
            },
            [](Attachment const* a) { return DumpOf(*static_cast<Quon::Module::State const*>(a)); },
            " {class {Quon::Module::State}} {references {1}}"},
           {"identity phase",
            [] {
              Quon::Phase* phase = Quon::NewDefaultPhase();
              phase->Detach();
              return phase;
            },
            [](Attachment const* a) { return DumpOf(*dynamic_cast<Quon::Phase const*>(a)); },
            " {class {Quon::Component}} {references {1}}"},
           {"empty environment", [&] { return interpreter.GetEnvironment(); },
            [](Attachment const* a) { return DumpOf(*dynamic_cast<Quon::Environment const*>(a)); },
            " {class {Quon::Environment}} {references {1}} {bindings {}}"},
           {"default formatter", [&] { return Quon::Formatter::Fetch(stream); },
            [](Attachment const* a) { return DumpOf(*dynamic_cast<Quon::Formatter const*>(a)); },
            " {class {Quon::Component}} {references {1}}"},
       }) {
    SCOPED_TRACE(c.what);
    Attachment const* const shared = c.get();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(shared->Detach(), 0u);
    EXPECT_EQ(c.get(), shared);
    EXPECT_EQ(CountOf(shared), 1u);
    EXPECT_EQ(c.dump(shared), c.expected);
  }
  // Modules still start with the ready state and its error of code 1.
  Quon::Module module;
  ASSERT_EQ(module.GetErrors().size(), 1u);
  EXPECT_EQ(module.GetErrors().first->GetCode(), 1u);
}

}  // namespace
