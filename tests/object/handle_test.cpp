// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <quon/object.h>
#include <quon/presentation.h>

#include <type_traits>
#include <utility>

#include "support/observe.h"

namespace {

using quon_test::CountOf;

// A value that counts how many of its kind are alive.
class Probe : public Quon::Value {
 public:
  // The implicit copy constructor doesn't raise `alive`, though the destructor lowers it, so tests
  // must handle a Probe by pointer and never copy the object.
  Probe() noexcept { ++alive; }
  ~Probe() override { --alive; }
  static int alive;
};
int Probe::alive = 0;

class Derived : public Probe {};

// One object behind both an Interpreter and a Formatter base: one count.
class Both : public Quon::Interpreter, public Quon::Formatter {
 public:
  // Uses Probe's counter so that the fixture's check for leaks covers this class too.
  Both() noexcept { ++Probe::alive; }
  ~Both() override { --Probe::alive; }
  bool Compile(Quon::Module&) override { return false; }
  bool Execute(Quon::Module&) override { return false; }
};

using ProbeHandle = Quon::Handle<Probe>;

static_assert(sizeof(ProbeHandle) == sizeof(Probe*), "a handle is one pointer");
// Contextual tests such as `EXPECT_TRUE(held)` still compile, because they accept an explicit
// conversion.
static_assert(!std::is_convertible<ProbeHandle, bool>::value, "the test for null is explicit");
static_assert(std::is_convertible<ProbeHandle, Quon::Handle<Probe const>>::value, "adds const");
static_assert(std::is_convertible<Quon::Handle<Derived>, ProbeHandle>::value, "derived to base");
static_assert(!std::is_convertible<ProbeHandle, Quon::Handle<Derived>>::value, "never down");
static_assert(!std::is_convertible<Quon::Handle<Probe const>, ProbeHandle>::value, "keeps const");
static_assert(!std::is_convertible<Probe*, ProbeHandle>::value, "Adopt or Share, never implicit");
static_assert(std::is_nothrow_move_constructible<ProbeHandle>::value, "moves never throw");

class HandleTest : public ::testing::Test {
 protected:
  // Runs after the test body, when its local handles are gone. `alive` is static, so an object
  // leaked by one test makes the later ones of this fixture fail as well.
  void TearDown() override { EXPECT_EQ(Probe::alive, 0) << "a handle leaked or freed twice"; }
};

TEST_F(HandleTest, AdoptKeepsTheCountShareRaisesItAndDestructionGivesBack) {
  // The reference that `new` creates belongs to nobody until Adopt takes it over, hence a count of
  // 1 and not 2 below.
  auto* probe = new Probe;
  {
    auto adopted = ProbeHandle::Adopt(probe);
    EXPECT_EQ(CountOf(probe), 1u);
    {
      auto shared = ProbeHandle::Share(probe);
      EXPECT_EQ(CountOf(probe), 2u);
      EXPECT_EQ(shared.get(), probe);
      EXPECT_EQ(shared, adopted);
    }
    EXPECT_EQ(CountOf(probe), 1u);
    EXPECT_EQ(Probe::alive, 1);
  }
  // `probe` dangles from the end of the scope, so only the static counter may be read here.
  EXPECT_EQ(Probe::alive, 0);
}

TEST_F(HandleTest, CopiesAttachMovesTakeOverAndLeaveTheSourceEmpty) {
  auto first = Quon::Adopt(new Probe);
  Probe* probe = first.get();
  ProbeHandle copy = first;
  EXPECT_EQ(CountOf(probe), 2u);
  ProbeHandle moved = std::move(first);
  // `moved` took over the reference of `first`, so the holders are `copy` and `moved` and the
  // count doesn't change.
  EXPECT_EQ(CountOf(probe), 2u);
  EXPECT_FALSE(first);  // NOLINT(bugprone-use-after-move): moved-from is empty
  EXPECT_EQ(first.get(), nullptr);

  ProbeHandle assigned;
  assigned = copy;
  EXPECT_EQ(CountOf(probe), 3u);
  assigned = std::move(moved);
  // Three handles held the object. `assigned` gives up its own reference and takes the one of
  // `moved`, 3 - 1 = 2, which leaves `copy` and `assigned`.
  EXPECT_EQ(CountOf(probe), 2u);
  EXPECT_FALSE(moved);  // NOLINT(bugprone-use-after-move)
}

TEST_F(HandleTest, AssignmentAttachesTheNewObjectBeforeDetachingTheOld) {
  auto held = Quon::Adopt(new Probe);
  Probe* probe = held.get();
  // Storing the object already held: the count stays, the object lives.
  held = ProbeHandle::Share(probe);
  EXPECT_EQ(CountOf(probe), 1u);
  // Self-assignment at a count of one is the hard case: detaching first would take the count from
  // 1 to 0 and destroy the object about to be stored.
  auto& alias = held;
  held = alias;
  EXPECT_EQ(CountOf(probe), 1u);
  EXPECT_EQ(Probe::alive, 1);

  // The new Probe is allocated while the old one still lives, so their addresses must differ. The
  // old one dies in the assignment, which is why `alive` stays at 1.
  held = Quon::Adopt(new Probe);
  EXPECT_NE(held.get(), probe);
  EXPECT_EQ(Probe::alive, 1);
  held = nullptr;
  EXPECT_EQ(Probe::alive, 0);
}

TEST_F(HandleTest, ReleaseHandsTheReferenceBackAndResetGivesItUp) {
  auto held = Quon::Adopt(new Probe);
  Probe* probe = held.release();
  EXPECT_FALSE(held);
  EXPECT_EQ(held.release(), nullptr);
  // The raw pointer now owns the single reference; without the Adopt that follows, the object
  // would leak.
  EXPECT_EQ(CountOf(probe), 1u);
  held = ProbeHandle::Adopt(probe);
  EXPECT_TRUE(held);
  held.reset();
  EXPECT_FALSE(held);
  EXPECT_EQ(Probe::alive, 0);
  held.reset();  // empty: nothing to give back
}

TEST_F(HandleTest, NullIsTheEmptyHandleWhicheverWayItIsMade) {
  // The last element also goes through the conversion from derived to base, which must keep null
  // as null.
  ProbeHandle const made[] = {ProbeHandle(), ProbeHandle(nullptr), ProbeHandle::Adopt(nullptr),
                              ProbeHandle::Share(nullptr), Quon::Handle<Derived>()};
  for (auto const& handle : made) {
    EXPECT_FALSE(handle);
    EXPECT_EQ(handle.get(), nullptr);
    EXPECT_EQ(handle, ProbeHandle());
  }
}

TEST_F(HandleTest, ConvertsToConstAndToBasesAndCountsThroughThem) {
  auto derived = Quon::Adopt(new Derived);
  Quon::Handle<Probe const> read_only = derived;
  // The converting move takes over the reference of `derived`, so only `read_only` and `value`
  // hold the object and the count is 2.
  Quon::Handle<Quon::Value const> value = std::move(derived);
  EXPECT_FALSE(derived);  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(CountOf(value.get()), 2u);
  EXPECT_EQ(&*read_only, value.get());
  read_only.reset();
  EXPECT_EQ(Probe::alive, 1);
  EXPECT_EQ(CountOf(*value), 1u);
}

TEST_F(HandleTest, HandlesThroughDifferentVirtualBasesShareOneCount) {
  auto* both = new Both;
  // Adopt takes the reference made by `new`; the Formatter and Component handles below add one
  // each, so 3 is reached only if all three views reach the same counter.
  auto as_interpreter = Quon::Handle<Quon::Interpreter>::Adopt(both);
  {
    auto as_formatter = Quon::Handle<Quon::Formatter const>::Share(both);
    Quon::Handle<Quon::Component const> as_component = as_formatter;
    EXPECT_EQ(CountOf(as_interpreter.get()), 3u);
  }
  EXPECT_EQ(CountOf(as_interpreter.get()), 1u);
  // The last reference is given up through the Interpreter base, and the destructor of Both must
  // still run to lower `alive`.
  as_interpreter.reset();
  EXPECT_EQ(Probe::alive, 0);
}

TEST(ObjectModelNames, TheGlobalTypesAreAlsoNamedInTheNamespace) {
  // These checks happen at compile time; the test passes by compiling.
  static_assert(std::is_same<Quon::Substring<char const>, Substring<char const>>::value, "");
  static_assert(std::is_same<Quon::Range<int>, Range<int>>::value, "");
  static_assert(std::is_same<Quon::Attachment, Attachment>::value, "");
}

}  // namespace
