// SPDX-License-Identifier: MIT
#include "support/slots.h"

#include <gtest/gtest.h>
#include <quon/runtime.h>

namespace {

using quon_test::Consecutive;
using quon_test::SlotOf;

// Pins where virtual operations sit in the tables of the heap and name interfaces, comparing slot
// indices that SlotOf reads from member pointers, so no object is created.
TEST(Slots, HeapFollowsTheComponent) {
  EXPECT_TRUE(Consecutive({
      SlotOf(&Quon::Component::Insert),
      SlotOf(&Quon::Component::OnError),
      SlotOf(&Quon::Heap::Allocate),
      SlotOf(&Quon::Heap::Deallocate),
  }));
  // The default heap adds no slot; its overrides take the interface's.
  EXPECT_EQ(SlotOf(&Quon::DefaultHeap::Insert), SlotOf(&Quon::Component::Insert));
  // Equality alone would also hold for two non-virtual functions, both -1; Consecutive above has
  // already rejected negative slots.
  EXPECT_EQ(SlotOf(&Quon::DefaultHeap::Allocate), SlotOf(&Quon::Heap::Allocate));
  EXPECT_EQ(SlotOf(&Quon::DefaultHeap::Deallocate), SlotOf(&Quon::Heap::Deallocate));
}

TEST(Slots, NamesFollowTheComponent) {
  // If OnError were in slot 3, GetName would have to be in 4, the number Allocate has in Heap's
  // own table.
  EXPECT_EQ(SlotOf(&Quon::Names::GetName), SlotOf(&Quon::Component::OnError) + 1);
  EXPECT_EQ(SlotOf(&Quon::DefaultNames::Insert), SlotOf(&Quon::Component::Insert));
  EXPECT_EQ(SlotOf(&Quon::DefaultNames::GetName), SlotOf(&Quon::Names::GetName));
}

}  // namespace
