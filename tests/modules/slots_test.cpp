// SPDX-License-Identifier: MIT
#include "support/slots.h"

#include <gtest/gtest.h>
#include <quon/modules.h>

namespace {

using Quon::Module;
using quon_test::Consecutive;
using quon_test::SlotOf;

TEST(Slots, ModuleStateOrder) {
  // The state's own slots must start directly after the last one of its base.
  EXPECT_EQ(SlotOf(&Module::State::GetStage), SlotOf(&Attachment::Destroy) + 1);
  EXPECT_TRUE(Consecutive({SlotOf(&Module::State::GetStage), SlotOf(&Module::State::GetErrors),
                           SlotOf(&Module::State::GetImports), SlotOf(&Module::State::GetExports),
                           SlotOf(&Module::State::Insert)}));
  // SlotOf answers -1 for a function that is not virtual, so a derived state cannot override
  // IsConsistent.
  EXPECT_EQ(SlotOf(&Module::State::IsConsistent), -1);
}

TEST(Slots, ModuleAddsNoSlotOfItsOwn) {
  // Insert overrides the value's slot; everything else is non-virtual.
  EXPECT_EQ(SlotOf(&Module::Insert), SlotOf(&Quon::Value::Insert));
  // A slot number here would mean that the function had become virtual and the module's table had
  // grown.
  EXPECT_EQ(SlotOf(&Module::SetState), -1);
  EXPECT_EQ(SlotOf(&Module::GetErrors), -1);
}

TEST(Slots, PhaseOrder) {
  // Apply must be the first slot after those the phase inherits.
  EXPECT_EQ(SlotOf(&Quon::Phase::Apply), SlotOf(&Quon::Component::OnError) + 1);
}

}  // namespace
