// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <quon/object.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "support/observe.h"

namespace {

// A value that records its own destruction in a flag owned by the test.
class Probe : public Quon::Value {
 public:
  explicit Probe(bool* destroyed) : destroyed(destroyed) {}
  // The defaulted copy operations copy only the `destroyed` pointer themselves and leave the
  // counting to the base class, whose behaviour is what the copy test measures.
  Probe(Probe const& other) = default;
  Probe& operator=(Probe const& other) = default;
  ~Probe() override { *destroyed = true; }

 private:
  bool* destroyed;
};

using quon_test::CountOf;

TEST(Counting, DetachReturnsWhatIsLeftAndDestroysAtOne) {
  bool destroyed = false;
  // A new object holds one reference, so two attaches make three and the detaches answer 2, 1 and
  // 0. The flag belongs to the test because the probe can't be read after the last one.
  Probe* probe = new Probe(&destroyed);
  probe->Attach();
  probe->Attach();
  EXPECT_EQ(probe->Detach(), 2u);
  EXPECT_EQ(probe->Detach(), 1u);
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(probe->Detach(), 0u);
  EXPECT_TRUE(destroyed);
}

// Objects whose destructor records the count it sees.
template <class Base>
class CountWatch : public Base {
 public:
  explicit CountWatch(std::uint32_t* seen) : seen(seen) {}
  // This body runs before the base is torn down, so the count is still readable; `this->` is
  // needed because the base depends on the template parameter.
  ~CountWatch() override { *seen = this->references; }

 private:
  std::uint32_t* seen;
};

TEST(Counting, TheLastDetachDestroysAnObjectThatStillShowsOneReference) {
  std::uint32_t seen_by_value = 0;
  std::uint32_t seen_by_component = 0;
  Quon::Value const* value = new CountWatch<Quon::Value>(&seen_by_value);
  Quon::Component const* component = new CountWatch<Quon::Component>(&seen_by_component);
  component->Attach();
  EXPECT_EQ(component->Detach(), 1u);
  EXPECT_EQ(value->Detach(), 0u);
  EXPECT_EQ(component->Detach(), 0u);
  // Detach answered 0, yet the destructor saw 1.
  EXPECT_EQ(seen_by_value, 1u);
  EXPECT_EQ(seen_by_component, 1u);
}

TEST(Counting, CopiesStartAtOneAndAssignmentKeepsBothCounts) {
  bool destroyed = false;
  Probe source(&destroyed);
  for (int i = 0; i < 4; ++i) source.Attach();
  Probe copy(source);
  EXPECT_EQ(CountOf(copy), 1u);
  EXPECT_EQ(CountOf(source), 5u);

  // The counts differ, 2 against 5, so an assignment that copied the count would show.
  copy.Attach();
  copy = source;
  EXPECT_EQ(CountOf(copy), 2u);
  EXPECT_EQ(CountOf(source), 5u);
  // Both objects are locals, so each count goes back to one, 5 - 4 and 2 - 1; a further detach
  // would destroy an object that the scope destroys again.
  for (int i = 0; i < 4; ++i) source.Detach();
  copy.Detach();
}

TEST(Counting, CountingWorksThroughConstPointers) {
  bool destroyed = false;
  Quon::Value const* value = new Probe(&destroyed);
  value->Attach();
  EXPECT_EQ(value->Detach(), 1u);
  EXPECT_EQ(value->Detach(), 0u);
  EXPECT_TRUE(destroyed);
}

}  // namespace
