// SPDX-License-Identifier: MIT
// The interpreter's default environment: one shared environment without
// bindings that refuses every change.
#include <gtest/gtest.h>
#include <quon/presentation.h>
#include <quon/symbols.h>

#include <sstream>
#include <vector>

#include "support/observe.h"

namespace {

using Quon::Environment;
using Quon::Signature;

// Overrides only Compile and Execute, so the environment calls in the tests below reach the
// defaults inherited from the interpreter.
struct Plain : Quon::Interpreter {
  bool Compile(Quon::Module&) override { return false; }
  bool Execute(Quon::Module&) override { return false; }
};

using quon_test::CountOf;

TEST(InterpreterEnvironment, DefaultIsOneSharedEnvironmentWithoutBindings) {
  // One plain, one const and one temporary interpreter must all give the same pointer, so the
  // environment belongs to none of them.
  Plain a;
  Plain const b;
  Environment* const shared = a.GetEnvironment();
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(b.GetEnvironment(), shared);
  EXPECT_EQ(Plain().GetEnvironment(), shared);

  Quon::Value offered;
  // Starts at a known value, so that the failed GetValue below can be seen to leave its output
  // argument untouched.
  Quon::Value const* out = &offered;
  std::vector<Signature const*> found;
  EXPECT_FALSE(shared->AddValue(Signature("x"), &offered));
  EXPECT_FALSE(shared->AddValue(Signature("x")));
  EXPECT_FALSE(shared->SetValue(Signature("x"), &offered));
  EXPECT_EQ(shared->GetSignatures(), 0u);
  EXPECT_EQ(shared->GetSignatures("x"), 0u);
  EXPECT_EQ(shared->GetSignatures("x", found), 0u);
  EXPECT_TRUE(found.empty());
  EXPECT_FALSE(shared->GetValue(Signature("x"), out));
  EXPECT_EQ(out, &offered);
  EXPECT_FALSE(shared->GetValue(Signature()));
  // Two refused calls were given this value; a count of one shows that neither kept a reference.
  EXPECT_EQ(CountOf(&offered), 1u);

  // Neither walk calls the visitor.
  struct Counter : Environment::Visitor {
    bool Visit(Signature const&, Quon::Value const*) override {
      ++calls;
      return true;
    }
    int calls = 0;
  } counter;
  shared->Accept(counter);
  // The cast makes this call go through a const environment, which only a const Accept can serve.
  static_cast<Environment const*>(shared)->Accept(counter);
  EXPECT_EQ(counter.calls, 0);

  std::ostringstream dump;
  shared->Insert(dump);
  EXPECT_EQ(dump.str(), " {class {Quon::Environment}} {references {1}} {bindings {}}");
  // Repeated GetEnvironment calls left the count at one: the pointer is borrowed, and a caller
  // that detached it would take away a reference it does not own.
  EXPECT_EQ(CountOf(shared), 1u);
}

TEST(InterpreterEnvironment, DefaultSetEnvironmentRefusesAndKeepsNothing) {
  Plain interpreter;
  Environment* const shared = interpreter.GetEnvironment();
  // This environment lives on the stack, so a reference kept by the interpreter would outlast it.
  // Null is refused as well and does not act as a reset.
  Quon::DefaultEnvironment own;
  EXPECT_FALSE(interpreter.SetEnvironment(&own));
  EXPECT_FALSE(interpreter.SetEnvironment(nullptr));
  EXPECT_EQ(CountOf(&own), 1u);
  EXPECT_EQ(interpreter.GetEnvironment(), shared);
}

}  // namespace
