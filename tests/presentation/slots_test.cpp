// SPDX-License-Identifier: MIT
#include "support/slots.h"

#include <gtest/gtest.h>
#include <quon/presentation.h>

#include <iosfwd>

namespace {

using quon_test::Consecutive;
using quon_test::SlotOf;

// Compiled callers reach a virtual function by its index in the table. Inserting or reordering one
// would make them call the wrong function without any compile error, so the order is pinned here.
TEST(Slots, InterpreterOrder) {
  // The two destructor entries come first: the virtual base has a table of
  // its own.
  EXPECT_EQ(SlotOf(&Quon::Interpreter::GetDependencies), 2);
  EXPECT_TRUE(Consecutive({
      SlotOf(&Quon::Interpreter::GetDependencies),
      SlotOf(&Quon::Interpreter::Compile),
      SlotOf(&Quon::Interpreter::Execute),
      SlotOf(&Quon::Interpreter::GetOption),
      SlotOf(&Quon::Interpreter::SetOption),
      SlotOf(&Quon::Interpreter::GetEnvironment),
      SlotOf(&Quon::Interpreter::SetEnvironment),
      SlotOf(&Quon::Interpreter::Insert),
  }));
}

template <class T>
long FormatterSlot() {
  // Insert is overloaded, so its address alone is ambiguous; the cast picks the overload whose
  // second parameter is exactly T.
  return SlotOf(static_cast<void (Quon::Formatter::*)(std::ostream&, T const&) const>(
      &Quon::Formatter::Insert));
}

TEST(Slots, FormatterOrder) {
  // The position is relative because Formatter extends Component's table: a function added to
  // Component moves both sides together.
  EXPECT_EQ(FormatterSlot<Quon::Interpreter>(), SlotOf(&Quon::Component::OnError) + 1);
  EXPECT_TRUE(Consecutive({
      FormatterSlot<Quon::Interpreter>(),
      FormatterSlot<Quon::Component>(),
      FormatterSlot<Quon::Signature>(),
      FormatterSlot<Quon::Value>(),
      FormatterSlot<Quon::Token>(),
      FormatterSlot<Quon::Error>(),
      FormatterSlot<Quon::Node>(),
      FormatterSlot<Quon::Tag>(),
  }));
}

TEST(Slots, LibraryOrder) {
  // No virtual destructors: such objects go through `Release`.
  EXPECT_EQ(SlotOf(&IUnknown::QueryInterface), 0);
  // COM fixes the first three entries as QueryInterface, AddRef and Release, so the library's own
  // function can only follow them.
  EXPECT_TRUE(Consecutive({
      SlotOf(&IUnknown::QueryInterface),
      SlotOf(&IUnknown::AddRef),
      SlotOf(&IUnknown::Release),
      SlotOf(&Quon::Library::NewInterpreter),
  }));
}

}  // namespace
