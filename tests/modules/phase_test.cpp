// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <quon/modules.h>

#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/allocation_watch.h"
#include "support/observe.h"

namespace {

using Quon::NewDefaultPhase;
using Quon::Phase;
using quon_test::CountOf;
using quon_test::DumpOf;

// Which phase saw which item, in order.
using Trace = std::vector<std::pair<Phase const*, void*>>;

// A phase that logs its input and answers with the address of its own
// output slot, so that each result names the phase that made it. It throws
// instead while `fail` is set.
struct Step : Phase {
  // The step keeps the bare pointer, so the log must outlive every step that writes to it.
  explicit Step(Trace* trace) : trace(trace) {}
  void* Apply(void* item) override {
    // The item is logged before the failure check, so a step that throws still appears in the
    // trace.
    trace->emplace_back(this, item);
    if (fail) throw std::runtime_error("step failed");
    return &output;
  }
  void* Out() { return &output; }

  Trace* trace;
  bool fail = false;
  char output = 0;
};

// The range borrows the vector's storage. A braced list makes a temporary vector that lives until
// the end of the full expression, so it covers the NewDefaultPhase call but must not be kept
// beyond it.
Range<Phase* const> RangeOf(std::vector<Phase*> const& phases) {
  return Range<Phase* const>(phases.data(), phases.data() + phases.size());
}

// Three steps on the heap, each with the test's own reference.
class PhaseTest : public ::testing::Test {
 protected:
  // Declared before the steps that point to it, so it is destroyed after them.
  Trace trace;
  Quon::Handle<Step> const steps[3] = {Quon::Adopt(new Step(&trace)), Quon::Adopt(new Step(&trace)),
                                       Quon::Adopt(new Step(&trace))};
  // Borrowed pointers, read from the handles. Members are initialized in declaration order, so
  // these three must stay below `steps`.
  Step* const a = steps[0].get();
  Step* const b = steps[1].get();
  Step* const c = steps[2].get();
};

TEST(Identity, IsSharedAndHandsItemsOnUnchanged) {
  Phase* first = NewDefaultPhase();
  // The count serves as a baseline, because the shared phase may have other holders and no
  // absolute number can be expected.
  unsigned int const count = CountOf(*first);
  Phase* second = NewDefaultPhase();
  EXPECT_EQ(second, first);
  EXPECT_EQ(CountOf(*first), count + 1);
  EXPECT_EQ(DumpOf(*first),
            " {class {Quon::Component}} {references {" + std::to_string(count + 1) + "}}");

  int item = 0;
  EXPECT_EQ(first->Apply(&item), &item);
  EXPECT_EQ(first->Apply(nullptr), nullptr);

  // Detach returns the count that is left. If the first call gave a count of 2, the second raised
  // it to 3, and the two releases answer 2 and 1.
  EXPECT_EQ(second->Detach(), count);
  EXPECT_EQ(first->Detach(), count - 1);
  // Still alive on its own reference.
  EXPECT_EQ(CountOf(*first), count - 1);
}

TEST_F(PhaseTest, CompositionFeedsEachResultToTheNext) {
  auto composition = Quon::Adopt(NewDefaultPhase(RangeOf({a, b, c})));
  int item = 0;
  EXPECT_EQ(composition->Apply(&item), c->Out());
  // Each step answers with its own output address, so the second item of the pair shows which step
  // fed it.
  EXPECT_EQ(trace, (Trace{{a, &item}, {b, a->Out()}, {c, b->Out()}}));
  EXPECT_EQ(DumpOf(*composition), " {class {Quon::Component}} {references {1}}");
}

TEST_F(PhaseTest, CompositionsNest) {
  auto inner = Quon::Adopt(NewDefaultPhase(RangeOf({a, b})));
  auto outer = Quon::Adopt(NewDefaultPhase(RangeOf({inner.get(), c})));
  // From here the outer composition's own reference is what keeps the inner one alive during
  // Apply.
  inner.reset();
  int item = 0;
  EXPECT_EQ(outer->Apply(&item), c->Out());
  EXPECT_EQ(trace, (Trace{{a, &item}, {b, a->Out()}, {c, b->Out()}}));
  outer.reset();
  // Releasing the outer composition must release the inner one and, through it, the steps. The 1
  // that remains is the fixture's handle.
  EXPECT_EQ(CountOf(*a), 1u);
}

TEST_F(PhaseTest, EmptyCompositionHandsItemsOnUnchanged) {
  // A default range and an explicit pair of null pointers must behave alike.
  for (Range<Phase* const> empty : {Range<Phase* const>(), Range<Phase* const>(nullptr, nullptr)}) {
    Phase* composition = NewDefaultPhase(empty);
    int item = 0;
    EXPECT_EQ(composition->Apply(&item), &item);
    EXPECT_EQ(composition->Apply(nullptr), nullptr);
    // A result of 0 shows that an empty range still makes a composition of its own, not the shared
    // identity phase, which would have a reference left.
    EXPECT_EQ(composition->Detach(), 0u);
  }
}

TEST_F(PhaseTest, HoldsOneReferencePerEntryAndSkipsNulls) {
  Phase* composition = NewDefaultPhase(RangeOf({a, nullptr, b, a}));
  // The fixture's reference plus two entries makes 3 for `a`, and one entry makes 2 for `b`. `c`
  // is not in the list and stays at 1.
  EXPECT_EQ(CountOf(*a), 3u);
  EXPECT_EQ(CountOf(*b), 2u);
  EXPECT_EQ(CountOf(*c), 1u);

  // The same phase given twice runs twice; a null entry passes the item on.
  int item = 0;
  EXPECT_EQ(composition->Apply(&item), a->Out());
  EXPECT_EQ(trace, (Trace{{a, &item}, {b, a->Out()}, {a, b->Out()}}));

  EXPECT_EQ(composition->Detach(), 0u);
  EXPECT_EQ(CountOf(*a), 1u);
  EXPECT_EQ(CountOf(*b), 1u);
}

TEST_F(PhaseTest, AFailingPhaseStopsTheRunButNotTheComposition) {
  auto composition = Quon::Adopt(NewDefaultPhase(RangeOf({a, b, c})));
  int item = 0;
  // `b` logs its input and then throws, so the trace ends with it and `c` is not reached.
  b->fail = true;
  EXPECT_THROW(composition->Apply(&item), std::runtime_error);
  EXPECT_EQ(trace, (Trace{{a, &item}, {b, a->Out()}}));

  b->fail = false;
  trace.clear();
  // The same composition runs again in full, so the exception left no state behind in it.
  EXPECT_EQ(composition->Apply(&item), c->Out());
  EXPECT_EQ(trace.size(), 3u);
}

TEST_F(PhaseTest, CompositionIsOneBlock) {
  if (!quon_test::AllocationWatch::Works())
    GTEST_SKIP() << "allocation functions replaced by a memory checker";
  // Built before the watch starts; a braced list inside the call would add the vector's own
  // allocation to the record.
  std::vector<Phase*> const phases{a, b, c};
  quon_test::AllocationWatch watch(quon_test::Family::kNew);
  Phase* composition = NewDefaultPhase(RangeOf(phases));
  composition->Detach();
  quon_test::Blocks const seen = quon_test::BlocksOf(watch.Events());

  ASSERT_EQ(seen.taken.size(), 1u);
  // The one block must have room for the phase and its three pointers. The bound is a minimum,
  // leaving space for a count or padding.
  EXPECT_GE(seen.taken[0].size, sizeof(Phase) + 3 * sizeof(Phase*));
  EXPECT_EQ(seen.freed, std::vector<void const*>{seen.taken[0].address});
}

TEST_F(PhaseTest, FailedAllocationTakesNoReferences) {
  if (!quon_test::AllocationWatch::Works())
    GTEST_SKIP() << "allocation functions replaced by a memory checker";
  std::vector<Phase*> const phases{a, b};
  // The second argument makes the first watched allocation fail, which here is the composition's
  // block.
  quon_test::AllocationWatch watch(quon_test::Family::kNew, 1);
  EXPECT_THROW(NewDefaultPhase(RangeOf(phases)), std::bad_alloc);
  quon_test::Blocks const seen = quon_test::BlocksOf(watch.Events());
  EXPECT_TRUE(seen.taken.empty());
  // Still the fixture's reference alone, so nothing was attached before the block was obtained.
  EXPECT_EQ(CountOf(*a), 1u);
  EXPECT_EQ(CountOf(*b), 1u);
}

TEST_F(PhaseTest, ReversedRangeIsRefusedAsTooLarge) {
  Phase* const phases[] = {a, b};
  // The end lies two elements before the start, so the length is -2, which must be refused before
  // any entry is read.
  EXPECT_THROW(NewDefaultPhase(Range<Phase* const>(phases + 2, phases)), std::bad_array_new_length);
  EXPECT_EQ(CountOf(*a), 1u);
}

}  // namespace
