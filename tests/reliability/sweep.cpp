// SPDX-License-Identifier: MIT
#include "reliability/sweep.h"

#include <gtest/gtest.h>

#include <iostream>
#include <new>

namespace quon_test {

int Counted::alive = 0;

std::size_t Sweep(char const* name, std::function<void()> const& scenario,
                  std::function<void()> const& balanced, Fallbacks fallbacks) {
  // A C++ runtime may set up its per-thread state for exceptions on the first
  // throw and keep it until the thread ends (libc++abi takes a block for it):
  // one exception before the watch is armed, so that the block is not
  // counted against the scenario.
  try {
    throw std::bad_alloc();
  } catch (std::bad_alloc const&) {
  }
  std::size_t points = 0;
  std::size_t recovered = 0;
  for (std::size_t n = 1;; ++n) {
    bool threw = false;
    bool completed = false;
    AllocationWatch armed(Family::kAll, n);
    try {
      scenario();
      completed = true;
    } catch (std::bad_alloc const&) {
      threw = true;
    }
    armed.Stop();
    std::size_t const outstanding = armed.Outstanding();
    if (!armed.Fired()) {
      EXPECT_TRUE(completed) << name << ": failed with no allocation failing";
      EXPECT_EQ(outstanding, 0u) << name << ": blocks left over after a complete run";
      balanced();
      break;
    }
    ++points;
    if (completed) ++recovered;
    EXPECT_TRUE(threw || (completed && fallbacks == Fallbacks::kAllowed))
        << name << ": allocation " << n << " failed, yet std::bad_alloc did not reach the caller";
    EXPECT_EQ(outstanding, 0u) << name << ": blocks left over when allocation " << n << " failed";
    balanced();
    // One broken failure point is enough to look at; the rest would repeat it.
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << name << ": first fault at allocation " << n;
      break;
    }
  }
  std::cout << "[  sweep   ] " << name << ": " << points << " failure points"
            << (kMallocWatched ? " (operator new and malloc)" : " (operator new)");
  if (recovered) std::cout << ", " << recovered << " taken by a fallback";
  std::cout << "\n";
  ::testing::Test::RecordProperty("failure_points", static_cast<int>(points));
  return points;
}

Values::Values(int count) {
  for (int i = 0; i < count; ++i) values.push_back(Quon::Adopt(new Counted()));
}

void Values::ExpectHeldBy(std::vector<Quon::Environment const*> const& environments) const {
  struct counter : Quon::Environment::Visitor {
    bool Visit(Quon::Signature const&, Quon::Value const* value) override {
      if (value == target) ++holders;
      return true;
    }
    Quon::Value const* target = nullptr;
    unsigned int holders = 0;
  };
  for (std::size_t i = 0; i < values.size(); ++i) {
    counter count;
    count.target = values[i].get();
    for (Quon::Environment const* environment : environments) environment->Accept(count);
    EXPECT_EQ(CountOf(values[i].get()), 1 + count.holders)
        << "value " << i << ": one reference per binding that holds it";
  }
}

}  // namespace quon_test
