// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <quon/presentation.h>

#include <iomanip>
#include <sstream>
#include <string>

namespace {

using Quon::Interpreter;

// The least interpreter a language could write.
struct Plain : Interpreter {
  bool Compile(Quon::Module&) override { return false; }
  bool Execute(Quon::Module&) override { return false; }
};

// The current interpreter is process-wide: every test starts and ends
// without one.
class Binding : public ::testing::Test {
 protected:
  // A fatal failure in SetUp skips the test body, so an interpreter left current by an earlier
  // test is reported here and not as a puzzling mismatch later.
  void SetUp() override { ASSERT_EQ(Interpreter::Fetch(), nullptr); }
  void TearDown() override { Interpreter::Clear(); }

  // Members are destroyed in reverse order, so the streams go before the interpreters their slots
  // may point to.
  Plain a, b;
  std::ostringstream out, other;
};

TEST_F(Binding, NothingIsBoundAtFirst) {
  EXPECT_EQ(Interpreter::Fetch(out), nullptr);
  EXPECT_EQ(Interpreter::Clear(out), nullptr);
  std::istringstream in;
  EXPECT_EQ(Interpreter::Fetch(in), nullptr);
}

TEST_F(Binding, CurrentInterpreterReturnsEachPreviousOne) {
  EXPECT_EQ(a.Imbue(), nullptr);
  EXPECT_EQ(Interpreter::Fetch(), &a);
  // The current interpreter goes null, a, b, null, and each step returns the one it replaces.
  EXPECT_EQ(b.Imbue(), &a);
  EXPECT_EQ(Interpreter::Clear(), &b);
  EXPECT_EQ(Interpreter::Fetch(), nullptr);
  EXPECT_EQ(Interpreter::Clear(), nullptr);
}

TEST_F(Binding, StreamSlotOverridesTheCurrentInterpreter) {
  a.Imbue();
  EXPECT_EQ(Interpreter::Fetch(out), &a);

  out << Quon::imbue(&b);
  EXPECT_EQ(Interpreter::Fetch(out), &b);
  // The slot belongs to one stream: another stream and the lookup without a stream still find a.
  EXPECT_EQ(Interpreter::Fetch(other), &a);
  EXPECT_EQ(Interpreter::Fetch(), &a);

  // A null binding falls back to the current interpreter.
  out << Quon::imbue(nullptr);
  EXPECT_EQ(Interpreter::Fetch(out), &a);
  Interpreter::Clear();
  EXPECT_EQ(Interpreter::Fetch(out), nullptr);
}

// No interpreter is current here, so the last Fetch has nothing to fall back to and its null
// proves the slot empty.
TEST_F(Binding, StreamOperationsReturnThePreviousSlot) {
  EXPECT_EQ(a.Imbue(out), nullptr);
  EXPECT_EQ(b.Imbue(out), &a);
  EXPECT_EQ(Interpreter::Clear(out), &b);
  EXPECT_EQ(Interpreter::Clear(out), nullptr);
  EXPECT_EQ(Interpreter::Fetch(out), nullptr);
}

TEST_F(Binding, ManipulatorsBindBothDirectionsAndWriteNothing) {
  std::istringstream in("7");
  in >> Quon::imbue(&a);
  EXPECT_EQ(Interpreter::Fetch(in), &a);
  // Reading the 7 afterwards shows that the manipulator consumed no character and left the stream
  // able to read.
  int seven = 0;
  in >> seven;
  EXPECT_EQ(seven, 7);
  in >> Quon::imbue(nullptr);
  EXPECT_EQ(Interpreter::Fetch(in), nullptr);

  out << Quon::imbue(&a) << "x";
  EXPECT_EQ(out.str(), "x");
  EXPECT_TRUE(out.good());
}

TEST_F(Binding, DestroyingTheCurrentInterpreterClearsIt) {
  // A new interpreter starts with a count of one, and Imbue adds none. The single Detach therefore
  // destroys it, and the current pointer must not be left dangling.
  auto* doomed = new Plain;
  doomed->Imbue();
  doomed->Detach();
  EXPECT_EQ(Interpreter::Fetch(), nullptr);

  // The destruction of an interpreter that is not current must leave the current one alone.
  a.Imbue();
  doomed = new Plain;
  doomed->Detach();
  EXPECT_EQ(Interpreter::Fetch(), &a);
}

TEST(InterpreterDefaults, KnowNoOptionsAndNoDependencies) {
  Plain interpreter;
  std::ostringstream value;
  EXPECT_FALSE(interpreter.GetOption(1, value));
  EXPECT_EQ(value.str(), "");
  std::istringstream source("rest");
  EXPECT_FALSE(interpreter.SetOption(1, source));
  // Position 0 shows that the refused option read nothing, and reading the whole word below shows
  // the same for GetDependencies.
  EXPECT_EQ(source.tellg(), 0);
  EXPECT_EQ(interpreter.GetDependencies(*source.rdbuf()), "");
  std::string rest;
  source >> rest;
  EXPECT_EQ(rest, "rest");
}

TEST(InterpreterDump, WritesClassAndReferencesWithTheStreamsFlags) {
  Plain interpreter;
  std::ostringstream out;
  interpreter.Insert(out);
  EXPECT_EQ(out.str(), " {class {Quon::Interpreter}} {references {1}}");

  // The count goes from 1 to 11, which prints as b in base 16. The width of 3 pads only the first
  // piece, the space and brace, to two spaces and a brace.
  for (int i = 0; i < 10; ++i) interpreter.Attach();
  out.str("");
  out << std::hex << std::setw(3) << interpreter;
  EXPECT_EQ(out.str(), "  {class {Quon::Interpreter}} {references {b}}");
  // The count must be back at one and never reach zero, since Detach would then delete an object
  // that lives on the stack.
  for (int i = 0; i < 10; ++i) interpreter.Detach();

  // A copy is a new object with a count of its own.
  interpreter.Attach();
  Plain copy(interpreter);
  out.str("");
  out << std::dec << copy;
  EXPECT_EQ(out.str(), " {class {Quon::Interpreter}} {references {1}}");
  interpreter.Detach();
}

}  // namespace
