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
  bool Visit(Signature const& signature, Value const* value) override {
    seen.push_back("visit " + Describe(signature));
    values.push_back(value);
    return true;
  }

  std::vector<std::string> seen;
  std::vector<Value const*> values;
};

TEST(Environment, WithoutBindingsFindsNothingAndRefusesEveryChange) {
  ListEnvironment const empty;
  Quon::Environment& writable = const_cast<ListEnvironment&>(empty);
  Value offered;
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
  EXPECT_EQ(CountOf(&offered), 1u);
  EXPECT_EQ(DumpOf(empty), " {class {Quon::Environment}} {references {1}} {bindings {}}");
}

TEST(Environment, NameQueriesCollectTheHeldSignaturesOfThatNameInWalkOrder) {
  ListEnvironment const environment({{Signature("sin", "f", "m1"), nullptr},
                                     {Signature("sine", "f", "m1"), nullptr},
                                     {Signature("", "t"), nullptr},
                                     {Signature("sin", "g", "m2"), nullptr},
                                     {Signature("si", "f", "m1"), nullptr}});
  struct Case {
    std::string name;
    std::vector<int> matches;  // indexes into the bindings
  } const cases[] = {
      {"sin", {0, 3}},
      {"sine", {1}},
      {"si", {4}},
      {"", {2}},
      {"s", {}},
      {"sinf", {}},
      {std::string("sin\0f", 5), {}},
      {std::string(70000, 's'), {}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 10));
    Signature const kept;
    std::vector<Signature const*> out(3, &kept);
    std::vector<Signature const*> expected(3, &kept);
    for (int index : c.matches) expected.push_back(&environment.bindings[index].first);

    EXPECT_EQ(environment.GetSignatures(c.name, out), c.matches.size());
    EXPECT_EQ(out, expected);
    EXPECT_EQ(environment.GetSignatures(c.name), c.matches.size());
  }
  EXPECT_EQ(environment.GetSignatures(), 5u);
}

TEST(Environment, GetValueStopsAtTheFirstEqualSignature) {
  Value a, b;
  ListEnvironment const environment(
      {{Signature("x"), &a}, {Signature("n", "t"), nullptr}, {Signature("x"), &b}});
  struct Case {
    Signature wanted;
    bool bound;
    Value const* value;  // what the out-parameter holds afterwards
    int visits;
  } const cases[] = {
      {Signature("x"), true, &a, 1},
      {Signature("n", "t"), true, nullptr, 2},
      {Signature("n"), false, &b, 3},  // left as it was
      {Signature("y"), false, &b, 3},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(Describe(c.wanted));
    Value const* value = &b;
    environment.visits = 0;
    EXPECT_EQ(environment.GetValue(c.wanted, value), c.bound);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(environment.visits, c.visits);
    EXPECT_EQ(environment.GetValue(c.wanted), c.bound);
  }
  EXPECT_EQ(CountOf(&a), 1u);
}

TEST(Environment, AddValueWithoutValueUsesTheTwoArgumentOverride) {
  struct Accepting : ListEnvironment {
    using ListEnvironment::AddValue;
    bool AddValue(Signature const& signature, Value const* value) override {
      bindings.emplace_back(signature, value);
      return true;
    }
  } environment;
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

  // `Visit` left alone answers false: the walk ends after one binding.
  struct Idle : Quon::Environment::Visitor {
  } idle;
  environment.Accept(idle);
  EXPECT_EQ(environment.visits, 1);

  // The default non-const walk is the const one: `Alter` is never called.
  struct AlterRecorder : Recorder {
    bool Alter(Signature const& signature, Value const*& value) override {
      seen.push_back("alter " + Describe(signature));
      value = nullptr;
      return true;
    }
  } both;
  environment.Accept(both);
  EXPECT_EQ(both.seen, (std::vector<std::string>{"visit x//", "visit y//"}));

  // A walk that offers `Alter` reaches a visitor that overrides only `Visit`
  // with the current values, and the values stay.
  Value const* stored[] = {&a, nullptr};
  Signature const keys[] = {Signature("x"), Signature("y")};
  Recorder reader;
  for (int i = 0; i < 2; ++i) {
    Quon::Environment::Visitor& walker = reader;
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
  void Insert(std::ostream& stream, Value const&) const override { stream << "[value]"; }
};

TEST(Environment, DumpPrintsThroughTheFormatterImbuedOnTheStream) {
  Value plain;
  ListEnvironment const environment({{Signature("x"), &plain}, {Signature("y"), nullptr}});
  Printer printer;
  std::ostringstream stream;
  stream << Quon::imbue(&printer);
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
