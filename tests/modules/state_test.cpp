// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <quon/modules.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "support/allocation_watch.h"
#include "support/observe.h"

namespace {

using Quon::Error;
using Quon::Module;
using Quon::NewState;
using quon_test::CountOf;
using quon_test::DumpOf;

// Copies the characters into a string of its own, so the comparison does not depend on a
// terminator.
std::string DetailsOf(Error const& error) {
  Substring<char const> details = error.GetDetails();
  return std::string(details.begin(), details.end());
}

// Errors whose details are too long for the string's inline buffer, so that
// copying each one takes exactly one allocation.
std::vector<Error> LongErrors() {
  std::vector<Error> errors{Error(11, Quon::Tag(1, 2)), Error(12, Quon::Tag(3, 4)),
                            Error(13, Quon::Tag(5, 6))};
  // The code picks the letter, so the strings differ: 11 gives forty times 'l', 12 gives 'm' and
  // 13 gives 'n'.
  for (Error& error : errors) error << std::string(40, static_cast<char>('a' + error.GetCode()));
  return errors;
}

// Borrows the vector's storage, so the range is valid until the vector changes or goes away.
Range<Error const> RangeOf(std::vector<Error> const& errors) {
  return Range<Error const>(errors.data(), errors.data() + errors.size());
}

// A language's own state that keeps every default.
struct Compiled : Module::State {
  unsigned int GetStage() const override { return 1; }
};

TEST(ReadyState, IsSharedAndKeepsItsOwnReference) {
  Module::State* first = NewState();
  // A baseline rather than a fixed number, since the state is shared and may have other holders.
  unsigned int const count = CountOf(*first);
  Module::State* second = NewState();
  EXPECT_EQ(second, first);
  EXPECT_EQ(CountOf(*first), count + 1);
  EXPECT_EQ(DumpOf(*first),
            " {class {Quon::Module::State}} {references {" + std::to_string(count + 1) + "}}");

  EXPECT_EQ(second->Detach(), count);
  EXPECT_EQ(first->Detach(), count - 1);
  // Still alive on its own reference.
  EXPECT_EQ(CountOf(*first), count - 1);
}

TEST(ReadyState, IsStageZeroWithTheOneErrorOfCodeOne) {
  auto const ready = Quon::Adopt(NewState());
  EXPECT_EQ(ready->GetStage(), 0u);
  Range<Error const> errors = ready->GetErrors();
  // The size is asserted before `first` is dereferenced below.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors.first->GetCode(), 1u);
  // All bits set in offset and extent, with a null handle, are the values of a default tag: the
  // error has no position.
  EXPECT_EQ(errors.first->GetOffset(), 0xFFFFFFFFu);
  EXPECT_EQ(errors.first->GetExtent(), 0xFFFFFFFFu);
  EXPECT_EQ(errors.first->GetHandle(), nullptr);
  EXPECT_EQ(DetailsOf(*errors.first), "");
  EXPECT_EQ(ready->GetImports(), nullptr);
  EXPECT_EQ(ready->GetExports(), nullptr);
  EXPECT_TRUE(ready->IsConsistent());
}

TEST(FailedState, HoldsItsOwnCopiesInOrder) {
  std::vector<Error> errors{Error(4, Quon::Tag(1, 2)), Error(5), Error(6, Quon::Tag(7, 8))};
  errors[0] << "first"
            << "x";
  errors[2] << "third";
  // Two states are made from the same errors to show that failed states are not shared, unlike the
  // ready one.
  Module::State* state = NewState(RangeOf(errors));
  Module::State* other = NewState(RangeOf(errors));
  // The originals are changed and then destroyed; the copies below must still read as they did
  // when the states were made.
  errors[0] << "later";
  errors.clear();

  EXPECT_NE(state, other);
  EXPECT_EQ(CountOf(*state), 1u);
  EXPECT_EQ(state->GetStage(), 0u);
  EXPECT_EQ(state->GetImports(), nullptr);
  EXPECT_EQ(state->GetExports(), nullptr);
  EXPECT_TRUE(state->IsConsistent());
  EXPECT_EQ(DumpOf(*state), " {class {Quon::Module::State}} {references {1}}");

  Range<Error const> copies = state->GetErrors();
  ASSERT_EQ(copies.size(), 3u);
  EXPECT_EQ(copies.first[0].GetCode(), 4u);
  EXPECT_EQ(copies.first[0].GetOffset(), 1u);
  EXPECT_EQ(copies.first[0].GetExtent(), 2u);
  // Every streamed item is closed by a tab, so "first" and "x" give two tabs and the later item is
  // absent.
  EXPECT_EQ(DetailsOf(copies.first[0]), "first\tx\t");
  // The middle error has neither tag nor details, which checks that such an entry keeps its place
  // in the order.
  EXPECT_EQ(copies.first[1].GetCode(), 5u);
  EXPECT_EQ(DetailsOf(copies.first[1]), "");
  EXPECT_EQ(copies.first[2].GetCode(), 6u);
  EXPECT_EQ(copies.first[2].GetExtent(), 8u);
  EXPECT_EQ(DetailsOf(copies.first[2]), "third\t");

  EXPECT_EQ(state->Detach(), 0u);
  EXPECT_EQ(other->Detach(), 0u);
}

TEST(FailedState, FromAnEmptyRangeListsNothing) {
  for (Range<Error const> empty : {Range<Error const>(), Range<Error const>(nullptr, nullptr)}) {
    Module::State* state = NewState(empty);
    EXPECT_EQ(state->GetStage(), 0u);
    // The ready state would list one error here, so an empty range must give a different state.
    EXPECT_TRUE(state->GetErrors().empty());
    EXPECT_EQ(state->Detach(), 0u);
  }
}

TEST(FailedState, IsOneBlockFreedCopiesFirstThenTheBlock) {
  if (!quon_test::AllocationWatch::Works())
    GTEST_SKIP() << "allocation functions replaced by a memory checker";
  // Made before the watch, so that the allocations of the originals are not counted.
  std::vector<Error> const errors = LongErrors();
  quon_test::AllocationWatch watch(quon_test::Family::kNew);
  Module::State* state = NewState(RangeOf(errors));
  Range<Error const> copies = state->GetErrors();
  // The state is gone after this, so below only the addresses in `copies` are compared; the errors
  // themselves must not be read.
  state->Detach();
  quon_test::Blocks const seen = quon_test::BlocksOf(watch.Events());

  // The block, then one details string per copy.
  ASSERT_EQ(seen.taken.size(), 4u);
  auto const* block = static_cast<char const*>(seen.taken[0].address);
  // The state sits at the very start of the block, which lets one release free state and errors
  // together.
  EXPECT_EQ(block, static_cast<void const*>(state));
  auto const* first = reinterpret_cast<char const*>(copies.first);
  // The errors follow the state in the same block, at an address aligned for Error.
  EXPECT_GE(first, block + sizeof(Module::State));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % alignof(Error), 0u);
  // The array ends exactly where the block does, so the size asked for holds no slack behind the
  // last error.
  EXPECT_EQ(reinterpret_cast<char const*>(copies.last), block + seen.taken[0].size);
  EXPECT_EQ(copies.size(), 3u);

  // The details go in the order in which they were copied. The block must come last, because the
  // copies live inside it.
  std::vector<void const*> const expected{seen.taken[1].address, seen.taken[2].address,
                                          seen.taken[3].address, block};
  EXPECT_EQ(seen.freed, expected);
}

TEST(FailedState, FailedCopyLeavesNothingBehind) {
  if (!quon_test::AllocationWatch::Works())
    GTEST_SKIP() << "allocation functions replaced by a memory checker";
  std::vector<Error> const errors = LongErrors();
  // Allocation 1 is the block, 2 to 4 the copies' details.
  for (std::size_t fail_at = 1; fail_at <= 4; ++fail_at) {
    // Names the round in a failure message, since the same expectations run four times.
    SCOPED_TRACE(fail_at);
    quon_test::AllocationWatch watch(quon_test::Family::kNew, fail_at);
    bool threw = false;
    try {
      NewState(RangeOf(errors));
    } catch (std::bad_alloc const&) {
      threw = true;
    }
    quon_test::Blocks const seen = quon_test::BlocksOf(watch.Events());
    EXPECT_TRUE(threw);
    // The failing allocation is not recorded as taken. With fail_at 3, the block and the first
    // copy's details were taken, so the size is 2, and the details must be freed before the block.
    ASSERT_EQ(seen.taken.size(), fail_at - 1);
    // The copies made so far, first to last, then the block.
    std::vector<void const*> expected;
    // Starts at 1 because entry 0 is the block, which is freed last.
    for (std::size_t i = 1; i < seen.taken.size(); ++i) expected.push_back(seen.taken[i].address);
    // With fail_at 1 the block itself fails, so nothing was taken and nothing may be freed.
    if (!seen.taken.empty()) expected.push_back(seen.taken[0].address);
    EXPECT_EQ(seen.freed, expected);
  }
}

TEST(FailedState, ReversedRangeIsRefusedAsTooLarge) {
  Error const errors[2];
  // The length comes out as -2, which must be refused as an impossible size instead of being read
  // as a list.
  EXPECT_THROW(NewState(Range<Error const>(errors + 2, errors)), std::bad_array_new_length);
}

TEST(DerivedState, KeepsTheDefaults) {
  // Lives on the heap and has no handle, so the test gives up its references by hand.
  Compiled* state = new Compiled;
  Range<Error const> errors = state->GetErrors();
  EXPECT_TRUE(errors.empty());
  // The default list is empty yet not null, so emptiness must be judged by comparing the ends, not
  // by a null check.
  EXPECT_NE(errors.first, nullptr);
  EXPECT_EQ(state->GetImports(), nullptr);
  EXPECT_EQ(state->GetExports(), nullptr);
  EXPECT_TRUE(state->IsConsistent());
  state->Attach();
  state->Attach();
  // A new state starts with one reference and the two calls above add two. The class name is that
  // of the base, since Compiled does not replace Insert.
  EXPECT_EQ(DumpOf(*state), " {class {Quon::Module::State}} {references {3}}");

  // A copy is an object of its own and starts with one reference, whatever the source's count of
  // 3.
  Compiled copy(*state);
  EXPECT_EQ(CountOf(copy), 1u);
  // Assignment must leave both counts alone: taking over the 3 would make the count disagree with
  // the real holders.
  copy = *state;
  EXPECT_EQ(CountOf(*state), 3u);
  EXPECT_EQ(CountOf(copy), 1u);
  state->Detach();
  state->Detach();
  // The two releases above bring 3 down to 1, so this one gives up the last reference.
  EXPECT_EQ(state->Detach(), 0u);
}

}  // namespace
