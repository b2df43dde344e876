// SPDX-License-Identifier: MIT
// One table of name queries, run against every environment implementation:
// the interface's defaults built on the walk, the default environment, and
// the interpreter's shared environment without bindings.
#include <gtest/gtest.h>
#include <quon/presentation.h>
#include <quon/symbols.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "symbols/environment_support.h"

namespace {

using Quon::Environment;
using Quon::Signature;
using quon_test::Describe;
using quon_test::ListEnvironment;

// The bindings of every environment that holds any; given in an order that is
// neither the signature order nor its reverse.
std::vector<Signature> const& Keys() {
  static std::vector<Signature> const keys = {
      Signature("sin", "f", "m1"), Signature("sine", "f", "m1"), Signature("", "t"),
      Signature("sin", "g", "m2"), Signature("si", "f", "m1"),   Signature("sin"),
      Signature("", "f", "m1"),
  };
  return keys;
}

struct Implementation {
  char const* name;
  // Makes the environment over `Keys()`, or without bindings when it holds none.
  std::function<std::shared_ptr<Environment const>()> make;
  bool holds_bindings;
};

struct Plain : Quon::Interpreter {
  bool Compile(Quon::Module&) override { return false; }
  bool Execute(Quon::Module&) override { return false; }
};

std::vector<Implementation> Implementations() {
  return {
      {"walk defaults",
       [] {
         auto environment = std::make_shared<ListEnvironment>();
         for (Signature const& key : Keys()) environment->bindings.push_back({key, nullptr});
         return std::shared_ptr<Environment const>(environment);
       },
       true},
      {"DefaultEnvironment",
       [] {
         auto environment = std::make_shared<Quon::DefaultEnvironment>();
         for (Signature const& key : Keys()) environment->AddValue(key);
         return std::shared_ptr<Environment const>(environment);
       },
       true},
      // Shared and never given back: the pointer must not delete it.
      {"interpreter's environment",
       [] { return std::shared_ptr<Environment const>(Plain().GetEnvironment(), [](auto*) {}); },
       false},
  };
}

// The held signatures in walk order.
std::vector<Signature const*> Walk(Environment const& environment) {
  struct Collector : Environment::Visitor {
    bool Visit(Signature const& signature, Quon::Value const*) override {
      keys.push_back(&signature);
      return true;
    }
    std::vector<Signature const*> keys;
  } collector;
  environment.Accept(collector);
  return collector.keys;
}

TEST(NameQueries, FindTheHeldSignaturesOfExactlyThatNameInWalkOrder) {
  struct Case {
    std::string name;
    std::vector<std::string> matches;  // "name/type/module" of what it finds
  } const cases[] = {
      {"sin", {"sin/f/m1", "sin/g/m2", "sin//"}},
      {"sine", {"sine/f/m1"}},
      {"si", {"si/f/m1"}},
      {"", {"/t/", "/f/m1"}},
      {"s", {}},
      {"sinf", {}},
      {"zzz", {}},
      {std::string("sin\0f", 5), {}},
      {std::string(65534, 's'), {}},  // too long for any signature's name
      {std::string(70000, 's'), {}},
  };
  for (Implementation const& implementation : Implementations()) {
    SCOPED_TRACE(implementation.name);
    auto const environment = implementation.make();
    std::vector<Signature const*> const held = Walk(*environment);
    EXPECT_EQ(environment->GetSignatures(), implementation.holds_bindings ? Keys().size() : 0u);
    ASSERT_EQ(held.size(), environment->GetSignatures());

    for (Case const& c : cases) {
      SCOPED_TRACE(c.name.substr(0, 10));
      std::vector<Signature const*> expected;
      for (Signature const* key : held) {
        if (std::count(c.matches.begin(), c.matches.end(), Describe(*key))) expected.push_back(key);
      }
      if (implementation.holds_bindings) {
        ASSERT_EQ(expected.size(), c.matches.size()) << "the walk misses a binding";
      }

      // Results are appended after what the caller's vector holds.
      Signature const kept;
      std::vector<Signature const*> out(3, &kept);
      expected.insert(expected.begin(), 3, &kept);
      EXPECT_EQ(environment->GetSignatures(c.name, out), expected.size() - 3);
      EXPECT_EQ(out, expected);
      EXPECT_EQ(environment->GetSignatures(c.name), expected.size() - 3);
    }
  }
}

}  // namespace
