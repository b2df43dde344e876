// SPDX-License-Identifier: MIT
// The ordered, value-owning environment: every test checks the counts of the
// values involved and which of them were destroyed.
#include <gtest/gtest.h>
#include <quon/symbols.h>

#include <algorithm>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "support/allocation_watch.h"
#include "support/observe.h"
#include "symbols/environment_support.h"

namespace {

using Quon::DefaultEnvironment;
using Quon::Environment;
using Quon::Signature;
using Quon::Value;
using quon_test::CountOf;
using quon_test::Describe;
using quon_test::DumpOf;
using quon_test::ListEnvironment;
using quon_test::Probe;

// "name/type/module=value" for every binding, in walk order; the value is
// named by `names` (null is "-").
std::vector<std::string> Bindings(Environment const& environment,
                                  std::function<std::string(Value const*)> names) {
  struct Lister : Environment::Visitor {
    bool Visit(Signature const& signature, Value const* value) override {
      listed.push_back(Describe(signature) + "=" + (value ? names(value) : "-"));
      return true;
    }
    std::function<std::string(Value const*)> names;
    std::vector<std::string> listed;
  } lister;
  lister.names = std::move(names);
  environment.Accept(lister);
  return lister.listed;
}

// Four counted values a, b, c, d; the test holds one reference on each until
// it drops it, and `destroyed` lists the values destroyed so far.
class DefaultEnvironmentTest : public testing::Test {
 protected:
  Value const* Make(char const* name) {
    held.push_back(Quon::Adopt<Value const>(new Probe(&destroyed, name)));
    names.push_back(name);
    return held.back().get();
  }

  // Gives back the test's own reference on `value`.
  void Drop(Value const* value) {
    held.erase(std::find_if(held.begin(), held.end(),
                            [value](auto const& handle) { return handle.get() == value; }));
  }

  std::string NameOf(Value const* value) const {
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (all[i] == value) return names[i];
    }
    return "?";
  }

  std::vector<std::string> BindingsOf(Environment const& environment) const {
    return Bindings(environment, [this](Value const* value) { return NameOf(value); });
  }

  // The counts of a, b, c, d.
  std::vector<unsigned int> Counts() const {
    return {CountOf(a), CountOf(b), CountOf(c), CountOf(d)};
  }

  std::vector<std::string> destroyed;
  std::vector<Quon::Handle<Value const>> held;
  std::vector<std::string> names;
  Value const* const a = Make("a");
  Value const* const b = Make("b");
  Value const* const c = Make("c");
  Value const* const d = Make("d");
  std::vector<Value const*> const all{a, b, c, d};
};

using CountList = std::vector<unsigned int>;
using Listing = std::vector<std::string>;

TEST_F(DefaultEnvironmentTest, AddValueBindsEachSignatureOnceAndTakesOneReference) {
  {
    DefaultEnvironment environment;
    EXPECT_TRUE(environment.AddValue(Signature("x"), a));
    EXPECT_FALSE(environment.AddValue(Signature("x"), b));
    EXPECT_TRUE(environment.AddValue(Signature("n", "t"), nullptr));
    // The inherited one-argument forms reach the table.
    EXPECT_TRUE(environment.AddValue(Signature("m")));
    EXPECT_FALSE(environment.AddValue(Signature("m")));
    EXPECT_TRUE(environment.GetValue(Signature("m")));
    EXPECT_FALSE(environment.GetValue(Signature("n")));

    Value const* value = b;
    EXPECT_TRUE(environment.GetValue(Signature("n", "t"), value));
    EXPECT_EQ(value, nullptr);
    value = b;
    EXPECT_FALSE(environment.GetValue(Signature("y"), value));
    EXPECT_EQ(value, b);
    EXPECT_EQ(environment.GetSignatures(), 3u);
    EXPECT_EQ(BindingsOf(environment), (Listing{"m//=-", "n/t/=-", "x//=a"}));
    EXPECT_EQ(Counts(), (CountList{2, 1, 1, 1}));
  }
  EXPECT_EQ(Counts(), (CountList{1, 1, 1, 1}));
  EXPECT_TRUE(destroyed.empty());
}

TEST_F(DefaultEnvironmentTest, SetValueReplacesOnlyBoundValuesAttachingFirst) {
  struct Case {
    Signature signature;
    Value const* value;
    bool result;
    Listing bindings;
    CountList counts;
  } const cases[] = {
      {Signature("y"), b, false, {"x//=a"}, {2, 1, 1, 1}},
      {Signature("x"), a, true, {"x//=a"}, {2, 1, 1, 1}},
      {Signature("x"), b, true, {"x//=b"}, {1, 2, 1, 1}},
      {Signature("x"), nullptr, true, {"x//=-"}, {1, 1, 1, 1}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(Describe(c.signature) + "=" + NameOf(c.value));
    DefaultEnvironment environment;
    environment.AddValue(Signature("x"), a);
    EXPECT_EQ(environment.SetValue(c.signature, c.value), c.result);
    EXPECT_EQ(BindingsOf(environment), c.bindings);
    EXPECT_EQ(Counts(), c.counts);
  }

  // With the environment as the only holder, setting the bound value again
  // keeps it alive; replacing it destroys it.
  DefaultEnvironment environment;
  environment.AddValue(Signature("x"), a);
  Drop(a);
  EXPECT_TRUE(environment.SetValue(Signature("x"), a));
  EXPECT_EQ(CountOf(a), 1u);
  EXPECT_TRUE(destroyed.empty());
  EXPECT_TRUE(environment.SetValue(Signature("x"), b));
  EXPECT_EQ(destroyed, (Listing{"a"}));
  EXPECT_EQ(CountOf(b), 2u);
}

TEST_F(DefaultEnvironmentTest, WalksInAscendingSignatureOrder) {
  DefaultEnvironment environment;
  environment.AddValue(Signature("b"), a);
  environment.AddValue(Signature("a", "t"), b);
  environment.AddValue(Signature("a"), nullptr);
  Listing const ascending{"a//=-", "a/t/=b", "b//=a"};
  EXPECT_EQ(BindingsOf(environment), ascending);

  // The non-const walk offers `Alter`; a reader that overrides only `Visit`
  // sees the same calls.
  struct Reader : Environment::Visitor {
    bool Visit(Signature const& signature, Value const*) override {
      seen.push_back(Describe(signature));
      return seen.size() < limit;
    }
    std::size_t limit = 10;
    Listing seen;
  } reader;
  environment.Accept(reader);
  EXPECT_EQ(reader.seen, (Listing{"a//", "a/t/", "b//"}));

  // Stopping: one call from either walk.
  Reader first;
  first.limit = 1;
  static_cast<DefaultEnvironment const&>(environment).Accept(first);
  environment.Accept(first);
  EXPECT_EQ(first.seen, (Listing{"a//", "a//"}));
}

TEST_F(DefaultEnvironmentTest, AlterHandsOverReferences) {
  DefaultEnvironment environment;
  environment.AddValue(Signature("x"), a);
  environment.AddValue(Signature("y"), c);
  Drop(a);

  // Swaps a for b: takes a reference on b for the environment and gives back
  // the environment's reference on a itself.
  struct Swapper : Environment::Visitor {
    bool Alter(Signature const&, Value const*& value) override {
      value->Detach();
      next->Attach();
      value = next;
      return false;
    }
    Value const* next;
  } swapper;
  swapper.next = b;
  environment.Accept(swapper);

  EXPECT_EQ(destroyed, (Listing{"a"}));
  EXPECT_EQ(BindingsOf(environment), (Listing{"x//=b", "y//=c"}));
  EXPECT_EQ(CountOf(b), 2u);
  EXPECT_EQ(CountOf(c), 2u);
}

TEST_F(DefaultEnvironmentTest, CopiesShareTheValuesWithTheirOwnReferences) {
  DefaultEnvironment original;
  original.AddValue(Signature("x"), a);
  original.AddValue(Signature("y", "t"), b);
  original.AddValue(Signature("n"), nullptr);
  original.Attach();
  {
    DefaultEnvironment const copy(original);
    EXPECT_EQ(CountOf(&copy), 1u);
    EXPECT_EQ(BindingsOf(copy), BindingsOf(original));
    EXPECT_EQ(Counts(), (CountList{3, 3, 1, 1}));
    std::vector<Signature const*> mine, theirs;
    copy.GetSignatures("x", mine);
    original.GetSignatures("x", theirs);
    EXPECT_NE(mine, theirs);  // each binding holds its own signature
  }
  EXPECT_EQ(Counts(), (CountList{2, 2, 1, 1}));
  EXPECT_EQ(CountOf(&original), 2u);
  original.Detach();
}

TEST_F(DefaultEnvironmentTest, ConstructionFromAnEnvironmentAddsInWalkOrder) {
  ListEnvironment const source(
      {{Signature("y"), b}, {Signature("x"), a}, {Signature("y"), c}, {Signature("n"), nullptr}});
  {
    DefaultEnvironment const filled(static_cast<Environment const&>(source));
    EXPECT_EQ(BindingsOf(filled), (Listing{"n//=-", "x//=a", "y//=b"}));
    EXPECT_EQ(Counts(), (CountList{2, 2, 1, 1}));
  }
  EXPECT_EQ(Counts(), (CountList{1, 1, 1, 1}));
}

TEST_F(DefaultEnvironmentTest, AssignmentReplacesEveryBindingAndKeepsTheCount) {
  for (bool through_interface : {false, true}) {
    SCOPED_TRACE(through_interface ? "from Environment&" : "from DefaultEnvironment&");
    DefaultEnvironment source;
    source.AddValue(Signature("y"), b);
    source.AddValue(Signature("z"), c);
    source.AddValue(Signature("n"));
    {
      DefaultEnvironment target;
      target.AddValue(Signature("x"), a);
      target.AddValue(Signature("y"), d);
      target.Attach();
      if (through_interface) {
        target = static_cast<Environment const&>(source);
      } else {
        target = source;
      }
      EXPECT_EQ(BindingsOf(target), (Listing{"n//=-", "y//=b", "z//=c"}));
      EXPECT_EQ(Counts(), (CountList{1, 3, 3, 1}));
      EXPECT_EQ(CountOf(&target), 2u);
      EXPECT_EQ(CountOf(&source), 1u);
      target.Detach();
    }
    EXPECT_EQ(Counts(), (CountList{1, 2, 2, 1}));
  }

  // A value bound only before the assignment and held by nothing else goes.
  DefaultEnvironment target;
  target.AddValue(Signature("x"), a);
  Drop(a);
  target = DefaultEnvironment();
  EXPECT_EQ(destroyed, (Listing{"a"}));
  EXPECT_EQ(target.GetSignatures(), 0u);
}

TEST_F(DefaultEnvironmentTest, AssigningOrMergingItselfChangesNothing) {
  DefaultEnvironment environment;
  environment.AddValue(Signature("x"), a);
  environment.AddValue(Signature("y"), b);
  Drop(a);  // an error would destroy a
  DefaultEnvironment& same = environment;
  Environment& as_interface = environment;

  environment = same;
  environment = as_interface;
  environment += as_interface;

  EXPECT_EQ(BindingsOf(environment), (Listing{"x//=a", "y//=b"}));
  EXPECT_EQ(CountOf(a), 1u);
  EXPECT_EQ(CountOf(b), 2u);
  EXPECT_EQ(CountOf(&environment), 1u);
  EXPECT_TRUE(destroyed.empty());
}

TEST_F(DefaultEnvironmentTest, MergingAddsOnlyUnboundSignatures) {
  DefaultEnvironment target;
  target.AddValue(Signature("a"), b);
  target.AddValue(Signature("b"), c);
  ListEnvironment const source({{Signature("a"), a}, {Signature("c"), d}, {Signature("c"), c}});

  target += source;

  EXPECT_EQ(BindingsOf(target), (Listing{"a//=b", "b//=c", "c//=d"}));
  EXPECT_EQ(Counts(), (CountList{1, 2, 2, 2}));
}

// A default environment that records its own destruction.
class LoggedEnvironment : public DefaultEnvironment {
 public:
  explicit LoggedEnvironment(std::vector<std::string>* log) : log(log) {}
  ~LoggedEnvironment() override { log->push_back("source"); }

 private:
  std::vector<std::string>* log;
};

TEST_F(DefaultEnvironmentTest, SourceAliveOnlyThroughTheTargetOutlivesTheOperation) {
  enum Operation { kAssignDefault, kAssignInterface, kMerge };
  for (Operation operation : {kAssignDefault, kAssignInterface, kMerge}) {
    SCOPED_TRACE(operation);
    destroyed.clear();
    Value const* const value = new Probe(&destroyed, "v");
    LoggedEnvironment* const source = new LoggedEnvironment(&destroyed);
    source->AddValue(Signature("z"), value);
    value->Detach();  // held only by the source
    DefaultEnvironment target;
    target.AddValue(Signature("s"), source);
    source->Detach();  // held only by the target

    switch (operation) {
      case kAssignDefault:
        target = *source;
        break;
      case kAssignInterface:
        target = static_cast<Environment const&>(*source);
        break;
      case kMerge:
        target += *source;
        break;
    }

    if (operation == kMerge) {
      EXPECT_TRUE(destroyed.empty());
      EXPECT_EQ(target.GetSignatures(), 2u);
      EXPECT_EQ(CountOf(value), 2u);
    } else {
      EXPECT_EQ(destroyed, (Listing{"source"}));
      EXPECT_EQ(target.GetSignatures(), 1u);
      EXPECT_EQ(CountOf(value), 1u);
    }
    Value const* bound = nullptr;
    EXPECT_TRUE(target.GetValue(Signature("z"), bound));
    EXPECT_EQ(bound, value);
  }
}

TEST_F(DefaultEnvironmentTest, ValuesAliveOnlyThroughTheTargetOutliveTheAssignment) {
  // The source borrows a, which only the target holds.
  ListEnvironment const source({{Signature("y"), a}});
  DefaultEnvironment target;
  target.AddValue(Signature("x"), a);
  Drop(a);

  target = static_cast<Environment const&>(source);

  EXPECT_TRUE(destroyed.empty());
  EXPECT_EQ(BindingsOf(target), (Listing{"y//=a"}));
  EXPECT_EQ(CountOf(a), 1u);
}

TEST_F(DefaultEnvironmentTest, DestructionGivesBackEveryReferenceInAscendingOrder) {
  Environment* const environment = Quon::NewDefaultEnvironment();
  EXPECT_NE(dynamic_cast<DefaultEnvironment*>(environment), nullptr);
  EXPECT_EQ(CountOf(environment), 1u);
  EXPECT_EQ(environment->GetSignatures(), 0u);
  EXPECT_TRUE(environment->AddValue(Signature("2"), b));
  EXPECT_TRUE(environment->AddValue(Signature("3"), c));
  EXPECT_TRUE(environment->AddValue(Signature("1"), a));
  EXPECT_TRUE(environment->AddValue(Signature("0"), d));
  Drop(b);
  Drop(c);
  Drop(a);

  EXPECT_EQ(environment->Detach(), 0u);
  EXPECT_EQ(destroyed, (Listing{"a", "b", "c"}));
  EXPECT_EQ(CountOf(d), 1u);
}

// A value that, when it is destroyed, notes what an environment still binds.
class Witness : public Value {
 public:
  Witness(Environment const* environment, Listing* seen) : environment(environment), seen(seen) {}
  ~Witness() override {
    seen->push_back(std::to_string(environment->GetSignatures()) +
                    (environment->GetValue(Signature("w")) ? " bound" : " unbound"));
  }

 private:
  Environment const* environment;
  Listing* seen;
};

// Lets a test clear an environment itself.
struct Clearable : DefaultEnvironment {
  using DefaultEnvironment::clear;
};

TEST(DefaultEnvironmentClear, AValueDestroyedWhileClearingFindsTheEnvironmentEmpty) {
  for (bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "last Detach" : "clear");
    Listing seen;
    Clearable* const environment = new Clearable;
    for (char const* name : {"v", "w"}) {
      Value const* const value = new Witness(environment, &seen);
      environment->AddValue(Signature(name), value);
      value->Detach();  // held only by the environment
    }

    if (destroy) {
      environment->Detach();
    } else {
      environment->clear();
      EXPECT_EQ(environment->GetSignatures(), 0u);
      environment->Detach();
    }
    EXPECT_EQ(seen, (Listing{"0 unbound", "0 unbound"}));
  }
}

TEST_F(DefaultEnvironmentTest, DumpListsBindingsInAscendingOrder) {
  DefaultEnvironment nested;
  DefaultEnvironment environment;
  environment.AddValue(Signature("y", "t"));
  environment.AddValue(Signature("x"), &nested);
  EXPECT_EQ(DumpOf(environment),
            " {class {Quon::Environment}} {references {1}} {bindings {"
            " { {class {Quon::Signature}} {name {x}} {type {}} {module {}}"
            " {class {Quon::Environment}} {references {2}} {bindings {}}}"
            " { {class {Quon::Signature}} {name {y}} {type {t}} {module {}}}}}");
}

// Searches walk the table's tree by hand: in a table deep enough to have
// every shape of path, each signature held is found with its own value, and
// each one between or around them (a prefix, a longer name, another type or
// module, bytes above 0x7F) is not, by GetValue, SetValue and GetSignatures.
TEST_F(DefaultEnvironmentTest, SearchesOfALargeTableAgreeWithAnOrderedSet) {
  std::vector<std::string> const names = {"", "a", "ab", "abc", "b", "\xff", "\x7f\x80", "x"};
  std::vector<std::string> const parts = {"", "t", "tt", "\xe9"};
  std::vector<Signature> every;
  for (std::string const& stem : names) {
    for (int i = 0; i < 40; ++i) {
      std::string const name =
          stem + std::string(static_cast<std::size_t>(i % 7), '_') + std::to_string(i);
      for (std::string const& type : parts) {
        for (std::string const& module : parts) every.emplace_back(name, type, module);
      }
    }
  }
  std::sort(every.begin(), every.end());
  // Every other signature is held, in a scrambled order, each bound to a or b.
  DefaultEnvironment environment;
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < every.size(); i += 2) order.push_back(i);
  std::reverse(order.begin() + static_cast<std::ptrdiff_t>(order.size() / 3), order.end());
  for (std::size_t i : order) environment.AddValue(every[i], i % 4 == 0 ? a : b);
  auto const name_of = [](Signature const& signature) {
    return std::string(signature.GetName().first, signature.GetName().size());
  };
  std::map<std::string, unsigned int> held_of_name;
  for (std::size_t i : order) ++held_of_name[name_of(every[i])];

  for (std::size_t i = 0; i < every.size(); ++i) {
    SCOPED_TRACE(Describe(every[i]));
    bool const held = i % 2 == 0;
    Value const* found = nullptr;
    EXPECT_EQ(environment.GetValue(every[i], found), held);
    EXPECT_EQ(found, held ? (i % 4 == 0 ? a : b) : nullptr);
    EXPECT_EQ(environment.SetValue(every[i], found), held);
    std::string const name = name_of(every[i]);
    EXPECT_EQ(environment.GetSignatures(name), held_of_name[name]);
  }
  EXPECT_EQ(environment.GetSignatures(), static_cast<unsigned int>(order.size()));
  EXPECT_EQ(Counts(), (CountList{1 + static_cast<unsigned int>((order.size() + 1) / 2),
                                 1 + static_cast<unsigned int>(order.size() / 2), 1, 1}));
}

// The fixture of the tests that make allocations fail.
class AllocationFailureTest : public DefaultEnvironmentTest {
 protected:
  void SetUp() override {
    // A memory checker may have taken over the allocation functions, so
    // that no failure can be injected.
    if (!quon_test::AllocationWatch::Works())
      GTEST_SKIP() << "allocation functions replaced by another tool";
  }
};

// Runs `operation` with allocation failures at every point in turn, until it
// succeeds; `check` runs after each failure. Returns how many failures there
// were.
int FailEverywhere(std::function<void()> const& operation, std::function<void()> const& check) {
  for (std::size_t budget = 0;; ++budget) {
    try {
      // The first `budget` allocations by operator new succeed, every one
      // after them fails.
      quon_test::AllocationWatch limit(quon_test::Family::kNew, budget + 1,
                                       quon_test::Failing::kFromThenOn);
      operation();
      return static_cast<int>(budget);
    } catch (std::bad_alloc const&) {
      check();
    }
  }
}

// Names long enough that every signature copy allocates.
Signature Long(char letter) { return Signature(std::string(40, letter), "type", "module"); }

TEST_F(AllocationFailureTest, FailedAddValueLeavesTableAndCountsAlone) {
  DefaultEnvironment environment;
  environment.AddValue(Long('x'), a);
  Signature const y = Long('y');
  int const failures = FailEverywhere([&] { environment.AddValue(y, b); },
                                      [&] {
                                        EXPECT_EQ(environment.GetSignatures(), 1u);
                                        EXPECT_FALSE(environment.GetValue(y));
                                        EXPECT_EQ(Counts(), (CountList{2, 1, 1, 1}));
                                      });
  EXPECT_GT(failures, 0);
  EXPECT_EQ(Counts(), (CountList{2, 2, 1, 1}));
}

TEST_F(AllocationFailureTest, FailedConstructionGivesBackEveryReference) {
  DefaultEnvironment original;
  original.AddValue(Long('x'), a);
  original.AddValue(Long('y'), b);
  original.AddValue(Long('z'), c);
  ListEnvironment const list({{Long('x'), a}, {Long('y'), b}, {Long('z'), c}});
  CountList const before = Counts();
  auto unchanged = [&] { EXPECT_EQ(Counts(), before); };

  EXPECT_GT(FailEverywhere([&] { DefaultEnvironment copy(original); }, unchanged), 2);
  EXPECT_GT(FailEverywhere([&] { DefaultEnvironment copy(static_cast<Environment const&>(list)); },
                           unchanged),
            2);
  unchanged();
}

TEST_F(AllocationFailureTest, FailedAssignmentOrMergeKeepsCountsAndBindingsInStep) {
  ListEnvironment const source({{Long('y'), b}, {Long('z'), c}, {Long('w'), nullptr}});
  enum Operation { kAssignDefault, kAssignInterface, kMerge };
  for (Operation operation : {kAssignDefault, kAssignInterface, kMerge}) {
    SCOPED_TRACE(operation);
    DefaultEnvironment const copy(static_cast<Environment const&>(source));
    DefaultEnvironment target;
    target.AddValue(Long('x'), a);
    target.AddValue(Long('y'), d);
    // Every value's count is the test's reference, the copy's and one per
    // binding of the target, whatever point the failure came at.
    auto in_step = [&] {
      for (Value const* value : all) {
        unsigned int expected = value == b || value == c ? 2 : 1;
        for (std::string const& binding : BindingsOf(target)) {
          if (binding.back() == NameOf(value)[0]) ++expected;
        }
        EXPECT_EQ(CountOf(value), expected) << NameOf(value);
      }
    };
    FailEverywhere(
        [&] {
          switch (operation) {
            case kAssignDefault:
              target = copy;
              break;
            case kAssignInterface:
              target = static_cast<Environment const&>(source);
              break;
            case kMerge:
              target += source;
              break;
          }
        },
        in_step);
    in_step();
    EXPECT_EQ(target.GetSignatures(), operation == kMerge ? 4u : 3u);
  }
}

}  // namespace
