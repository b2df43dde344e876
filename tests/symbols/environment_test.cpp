// SPDX-License-Identifier: MIT
// The defaults of the environment interface, seen through an environment
// that supplies nothing but its const walk.
#include <gtest/gtest.h>
#include <quon/presentation.h>
#include <quon/symbols.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/observe.h"
#include "symbols/environment_support.h"

namespace {

using Quon::Signature;
using Quon::Value;
using quon_test::CountOf;
using quon_test::Describe;
using quon_test::DumpOf;
using quon_test::ListEnvironment;

// Records what a walk hands to it.
struct Recorder : Quon::Environment::Visitor {
  // Returning true keeps the walk going to its last binding, because `ListEnvironment::Accept`
  // stops on the first false. The "visit " prefix lets a derived recorder log other calls into the
  // same list and still tell them apart.
  bool Visit(Signature const& signature, Value const* value) override {
    seen.push_back("visit " + Describe(signature));
    values.push_back(value);
    return true;
  }

  std::vector<std::string> seen;
  // Grows in step with `seen`, so `values[i]` belongs to `seen[i]`. The pointers are stored
  // without touching any count.
  std::vector<Value const*> values;
};

TEST(Environment, WithoutBindingsFindsNothingAndRefusesEveryChange) {
  ListEnvironment const empty;
  Quon::Environment& writable = const_cast<ListEnvironment&>(empty);
  Value offered;
  // Starts at a non-null pointer so that a failed lookup which cleared it would be noticed: a miss
  // has to leave the out-parameter alone.
  Value const* out = &offered;
  std::vector<Signature const*> found;

  EXPECT_EQ(empty.GetSignatures(), 0u);
  EXPECT_EQ(empty.GetSignatures("x"), 0u);
  EXPECT_EQ(empty.GetSignatures("x", found), 0u);
  EXPECT_TRUE(found.empty());
  EXPECT_FALSE(empty.GetValue(Signature("x"), out));
  EXPECT_EQ(out, &offered);
  EXPECT_FALSE(empty.GetValue(Signature("x")));
  EXPECT_FALSE(writable.SetValue(Signature("x"), &offered));
  EXPECT_FALSE(writable.AddValue(Signature("x"), &offered));
  EXPECT_FALSE(writable.AddValue(Signature("x")));
  EXPECT_EQ(writable.GetSignatures(), 0u);
  // Still the single reference the stack object began with, so the refused `SetValue` and
  // `AddValue` calls kept no reference to the value they were offered.
  EXPECT_EQ(CountOf(&offered), 1u);
  EXPECT_EQ(DumpOf(empty), " {class {Quon::Environment}} {references {1}} {bindings {}}");
}

// "x" is bound twice, to `&a` and then to `&b`, and a lookup has to report the first. The null
// binding between them checks that being bound and having a value are separate answers.
TEST(Environment, GetValueStopsAtTheFirstEqualSignature) {
  Value a, b;
  ListEnvironment const environment(
      {{Signature("x"), &a}, {Signature("n", "t"), nullptr}, {Signature("x"), &b}});
  struct Case {
    Signature wanted;
    bool bound;
    Value const* value;  // what the out-parameter holds afterwards
    // Position of the match counted from one, or 3 when the walk runs through the whole list
    // without finding any: "x" ends after 1, "n/t" after 2.
    int visits;
  } const cases[] = {
      {Signature("x"), true, &a, 1},
      {Signature("n", "t"), true, nullptr, 2},
      {Signature("n"), false, &b, 3},  // left as it was
      {Signature("y"), false, &b, 3},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(Describe(c.wanted));
    // Starting at `&b` separates the outcomes: finding "x" changes it to `&a`, finding "n/t"
    // changes it to null, and a miss leaves `&b`.
    Value const* value = &b;
    // `visits` only ever grows, and the one-argument lookup at the end of each round walks too, so
    // each case has to start again from zero.
    environment.visits = 0;
    EXPECT_EQ(environment.GetValue(c.wanted, value), c.bound);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(environment.visits, c.visits);
    EXPECT_EQ(environment.GetValue(c.wanted), c.bound);
  }
  // Lookups hand out a borrowed pointer: after several hits on `a` its count is unchanged, and the
  // caller has nothing to release.
  EXPECT_EQ(CountOf(&a), 1u);
}

TEST(Environment, AddValueWithoutValueUsesTheTwoArgumentOverride) {
  struct Accepting : ListEnvironment {
    using ListEnvironment::AddValue;
    // This override hides the one-argument `AddValue` inside the struct. The using-declaration
    // above brings it back, and without it the direct call with only a signature would not
    // compile.
    bool AddValue(Signature const& signature, Value const* value) override {
      bindings.emplace_back(signature, value);
      return true;
    }
  } environment;
  // Called through the base, the one-argument form is looked up in the interface, so both routes
  // to it are exercised. Each must arrive in the override with a null value.
  Quon::Environment& as_interface = environment;

  EXPECT_TRUE(as_interface.AddValue(Signature("x", "t")));
  EXPECT_TRUE(environment.AddValue(Signature("y")));
  ASSERT_EQ(environment.bindings.size(), 2u);
  EXPECT_EQ(environment.bindings[0], ListEnvironment::Binding(Signature("x", "t"), nullptr));
  EXPECT_EQ(environment.bindings[1], ListEnvironment::Binding(Signature("y"), nullptr));
}

TEST(EnvironmentVisitor, DefaultsStopAtOnceAndForwardAlterToVisit) {
  Value a;
  ListEnvironment environment({{Signature("x"), &a}, {Signature("y"), nullptr}});

  // The plain visitor, made on the stack as any caller may make it, and its
  // copies answer false: each walk ends after one binding.
  Quon::Environment::Visitor plain;
  environment.Accept(plain);
  EXPECT_EQ(environment.visits, 1);
  Quon::Environment::Visitor copy(plain);
  copy = plain;
  // The cast selects the const overload of `Accept`; the earlier call on the non-const object took
  // the other one. `visits` is not reset between them, so one more binding brings it to 2.
  static_cast<ListEnvironment const&>(environment).Accept(copy);
  EXPECT_EQ(environment.visits, 2);

  // The default non-const walk is the const one: `Alter` is never called.
  struct AlterRecorder : Recorder {
    bool Alter(Signature const& signature, Value const*& value) override {
      seen.push_back("alter " + Describe(signature));
      value = nullptr;
      return true;
    }
  } both;
  environment.Accept(both);
  // Had the walk gone through `Alter`, the entries would read "alter x//" and "alter y//".
  EXPECT_EQ(both.seen, (std::vector<std::string>{"visit x//", "visit y//"}));

  // A walk that offers `Alter` reaches a visitor that overrides only `Visit`
  // with the current values, and the values stay.
  Value const* stored[] = {&a, nullptr};
  Signature const keys[] = {Signature("x"), Signature("y")};
  Recorder reader;
  for (int i = 0; i < 2; ++i) {
    Quon::Environment::Visitor& walker = reader;
    // The result is true because it is what `Recorder::Visit` returned; the plain visitor's
    // `Visit` would have made it false.
    EXPECT_TRUE(walker.Alter(keys[i], stored[i]));
  }
  EXPECT_EQ(reader.seen, both.seen);
  EXPECT_EQ(reader.values, (std::vector<Value const*>{&a, nullptr}));
  EXPECT_EQ(stored[0], &a);
  EXPECT_EQ(stored[1], nullptr);
}

TEST(Environment, DumpListsEveryBindingWithItsValue) {
  Value plain;
  ListEnvironment nested;
  ListEnvironment environment(
      {{Signature("x"), &plain}, {Signature("y", "t", "m"), nullptr}, {Signature("e"), &nested}});
  // Raises the count from 1 to 2, so the expected text proves that the outer dump prints the
  // current count while the nested environment still shows 1.
  environment.Attach();
  EXPECT_EQ(DumpOf(environment),
            " {class {Quon::Environment}} {references {2}} {bindings {"
            " { {class {Quon::Signature}} {name {x}} {type {}} {module {}}}"
            " { {class {Quon::Signature}} {name {y}} {type {t}} {module {m}}}"
            " { {class {Quon::Signature}} {name {e}} {type {}} {module {}}"
            " {class {Quon::Environment}} {references {1}} {bindings {}}}"
            "}}");
  environment.Detach();
}

TEST(Environment, DumpOfAnEnvironmentMetAgainElidesItsBindings) {
  // Expected text for one binding. `value` is the nested dump placed after the signature, or empty
  // for a null value.
  auto const group = [](char const* name, std::string const& value) {
    return " { {class {Quon::Signature}} {name {" + std::string(name) + "}} {type {}} {module {}}" +
           value + "}";
  };
  auto const environment = [](unsigned int references, std::string const& bindings) {
    return " {class {Quon::Environment}} {references {" + std::to_string(references) +
           "}} {bindings {" + bindings + "}}";
  };
  // Bound into itself; two bound into each other; one bound twice side by
  // side, which is no cycle and is written out both times.
  Quon::DefaultEnvironment self;
  // The default environment counts what it binds, so binding itself raises its count to 2. The
  // `ListEnvironment` objects below only borrow and stay at 1.
  self.AddValue(Signature("self"), &self);
  ListEnvironment a;
  ListEnvironment b;
  // Filled in after construction because each list needs the address of the other.
  a.bindings = {{Signature("b"), &b}};
  b.bindings = {{Signature("a"), &a}};
  ListEnvironment leaf({{Signature("x"), nullptr}});
  ListEnvironment twice({{Signature("p"), &leaf}, {Signature("q"), &leaf}});
  std::string const leaf_dump = environment(1, group("x", ""));

  struct Case {
    char const* what;
    Quon::Environment const* dumped;
    std::string expected;
  };
  // An environment already being written further out gets its header again, but "..." in place of
  // its bindings. Dumping `a` therefore goes a, b, then a with "...", while starting at `b` gives
  // the mirror image.
  for (Case const& c : std::vector<Case>{
           {"self", &self, environment(2, group("self", environment(2, "...")))},
           {"each other", &a,
            environment(1, group("b", environment(1, group("a", environment(1, "...")))))},
           {"the other alone", &b,
            environment(1, group("a", environment(1, group("b", environment(1, "...")))))},
           {"twice", &twice, environment(1, group("p", leaf_dump) + group("q", leaf_dump))},
       }) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DumpOf(*c.dumped), c.expected);
  }
  // Replaces the self-binding with null so that the environment no longer holds a reference to
  // itself when it goes out of scope.
  self.SetValue(Signature("self"), nullptr);
}

// An interpreter that is also a formatter: imbued on a stream, it prints
// every signature and value nested in a dump written there.
class Printer : public Quon::Interpreter, public Quon::Formatter {
 public:
  bool Compile(Quon::Module&) override { return false; }
  bool Execute(Quon::Module&) override { return false; }

  using Quon::Formatter::Insert;
  using Quon::Interpreter::Insert;
  void Insert(std::ostream& stream, Signature const& signature) const override {
    stream << "<" << Describe(signature) << ">";
  }
  // Ignores which value it is given. A null value never gets here, which is why "y" prints as
  // `<y//>` with nothing after it.
  void Insert(std::ostream& stream, Value const&) const override { stream << "[value]"; }
};

TEST(Environment, DumpPrintsThroughTheFormatterImbuedOnTheStream) {
  Value plain;
  ListEnvironment const environment({{Signature("x"), &plain}, {Signature("y"), nullptr}});
  Printer printer;
  std::ostringstream stream;
  stream << Quon::imbue(&printer);
  // Only the nested parts go through the printer; the outer class, reference and bindings text is
  // still written by the environment itself.
  environment.Insert(stream);
  Quon::Interpreter::Clear(stream);

  EXPECT_EQ(stream.str(),
            " {class {Quon::Environment}} {references {1}} {bindings {"
            " {<x//>[value]} {<y//>}}}");
  EXPECT_EQ(DumpOf(environment),
            " {class {Quon::Environment}} {references {1}} {bindings {"
            " { {class {Quon::Signature}} {name {x}} {type {}} {module {}}}"
            " { {class {Quon::Signature}} {name {y}} {type {}} {module {}}}}}");
}

}  // namespace
