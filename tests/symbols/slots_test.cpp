// SPDX-License-Identifier: MIT
#include "support/slots.h"

#include <gtest/gtest.h>
#include <quon/symbols.h>

#include <vector>

namespace {

using Quon::Signature;
using Quon::Value;
using quon_test::Consecutive;
using quon_test::SlotOf;
using Visitor = Quon::Environment::Visitor;

// The environment operations after `Insert`, in declared order, as seen in
// class `C`.
template <class C>
std::vector<long> EnvironmentSlots() {
  // The casts pick one overload each, since the bare name of an overloaded member has no single
  // address. Keep the entries in declared order, because the checks compare slots by their place
  // in this list.
  return {
      SlotOf(static_cast<void (C::*)(Visitor&)>(&C::Accept)),
      SlotOf(static_cast<void (C::*)(Visitor&) const>(&C::Accept)),
      SlotOf(static_cast<unsigned int (C::*)(Substring<char const>, std::vector<Signature const*>&)
                             const>(&C::GetSignatures)),
      SlotOf(static_cast<unsigned int (C::*)(Substring<char const>) const>(&C::GetSignatures)),
      SlotOf(static_cast<unsigned int (C::*)() const>(&C::GetSignatures)),
      SlotOf(static_cast<bool (C::*)(Signature const&, Value const*&) const>(&C::GetValue)),
      SlotOf(static_cast<bool (C::*)(Signature const&) const>(&C::GetValue)),
      SlotOf(static_cast<bool (C::*)(Signature const&, Value const*)>(&C::SetValue)),
      SlotOf(static_cast<bool (C::*)(Signature const&)>(&C::AddValue)),
      SlotOf(static_cast<bool (C::*)(Signature const&, Value const*)>(&C::AddValue)),
  };
}

TEST(Slots, EnvironmentFollowsValue) {
  EXPECT_EQ(SlotOf(&Quon::Environment::Insert), SlotOf(&Value::Insert));
  std::vector<long> const own = EnvironmentSlots<Quon::Environment>();
  EXPECT_TRUE(Consecutive(own));
  // Being consecutive does not say where the run starts, so this pins it: with Insert in slot n,
  // the ten operations take n + 1 to n + 10.
  EXPECT_EQ(own.front(), SlotOf(&Value::Insert) + 1);
}

TEST(Slots, VisitorOrder) {
  EXPECT_EQ(SlotOf(&Visitor::Visit), 0);
  EXPECT_TRUE(Consecutive({SlotOf(&Visitor::Visit), SlotOf(&Visitor::Alter)}));
}

TEST(Slots, DefaultEnvironmentOverridesInPlace) {
  EXPECT_EQ(SlotOf(&Quon::DefaultEnvironment::Insert), SlotOf(&Value::Insert));
  // A function that failed to override its base version and was declared as a new virtual would
  // get a slot of its own, and the two lists would differ.
  EXPECT_EQ(EnvironmentSlots<Quon::DefaultEnvironment>(), EnvironmentSlots<Quon::Environment>());
}

}  // namespace
