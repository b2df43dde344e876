// SPDX-License-Identifier: MIT
#include "support/slots.h"

#include <gtest/gtest.h>
#include <quon/object.h>

namespace {

using quon_test::Consecutive;
using quon_test::SlotOf;

TEST(Slots, ObjectModelOrder) {
  // The two destructor entries come first, then Destroy.
  EXPECT_EQ(SlotOf(&Attachment::Destroy), 2);
  EXPECT_TRUE(Consecutive({SlotOf(&Quon::Component::Insert), SlotOf(&Quon::Component::OnError)}));
  EXPECT_TRUE(Consecutive({SlotOf(&Attachment::Destroy), SlotOf(&Quon::Value::Insert)}));
}

}  // namespace
