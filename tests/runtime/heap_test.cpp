// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <quon/runtime.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "support/observe.h"

namespace {

static_assert(!std::is_copy_constructible<Quon::DefaultHeap>::value &&
                  !std::is_copy_assignable<Quon::DefaultHeap>::value,
              "a copy of a heap would free its pages twice");

using quon_test::DumpOf;

// Builds the whole dump, so that one comparison checks all the counters together. In these tests
// `blocks` comes to the pages held plus the blocks that have a finaliser; plain requests served
// from an open page leave it unchanged.
std::string HeapDump(unsigned references, unsigned maxpages, unsigned pagesize, unsigned pages,
                     unsigned blocks) {
  return " {class {Quon::DefaultHeap}} {references {" + std::to_string(references) +
         "}} {maxpages {" + std::to_string(maxpages) + "}} {pagesize {" + std::to_string(pagesize) +
         "}} {pages {" + std::to_string(pages) + "}} {blocks {" + std::to_string(blocks) + "}}";
}

char* Bytes(void* block) { return static_cast<char*>(block); }

// What the finalisers saw: the address each was called with, and whether the
// block still held the mark written when it was allocated.
constexpr std::uint32_t kMark = 0x51554F4E;
std::vector<void*> finalised;
bool marks_intact = true;

// Reads the mark with memcpy, which needs no alignment or type from the block. marks_intact stays
// false after one bad mark, so a test can check it once at the end.
void Remember(void* block) {
  std::uint32_t mark;
  std::memcpy(&mark, block, sizeof mark);
  marks_intact = marks_intact && mark == kMark;
  finalised.push_back(block);
}

// The mark is written whole, so `size` must be at least 4. It goes in after Allocate returns;
// Remember later reads it back to show that the page was still there when the finaliser ran.
void* Marked(Quon::Heap& heap, unsigned size) {
  void* const block = heap.Allocate(size, Remember);
  std::memcpy(block, &kMark, sizeof kMark);
  return block;
}

class HeapTest : public ::testing::Test {
 protected:
  // The records are globals that the finalisers write to, so they would carry over from one test
  // to the next.
  void SetUp() override {
    finalised.clear();
    marks_intact = true;
  }
};

TEST_F(HeapTest, PageSizeIsRoundedUpToAMultipleOfFour) {
  struct Case {
    unsigned int given;
    unsigned int kept;
  };
  // 4095 goes up to 4096 and 1 to 4. The next multiple of four after 0xFFFFFFFF does not fit in 32
  // bits, so the largest one that does, 0xFFFFFFFC, is expected instead.
  for (Case const& c : std::vector<Case>{{4096, 4096},
                                         {4095, 4096},
                                         {1, 4},
                                         {0, 0},
                                         {0xFFFFFFFC, 0xFFFFFFFC},
                                         {0xFFFFFFFF, 0xFFFFFFFC}}) {
    Quon::DefaultHeap heap(c.given);
    EXPECT_EQ(DumpOf(heap), HeapDump(1, 0, c.kept, 0, 0)) << c.given;
  }
  // The new heap starts with one reference and Adopt takes that one over, so the count is still 1.
  auto const made = Quon::Adopt(Quon::NewDefaultHeap());
  EXPECT_EQ(DumpOf(*made), HeapDump(1, 0, 4096, 0, 0));
}

TEST_F(HeapTest, RequestsArePackedBackToBackInMultiplesOfFour) {
  Quon::DefaultHeap heap(4096);
  char* const zero = Bytes(heap.Allocate(0));
  char* const five = Bytes(heap.Allocate(5));
  char* const four = Bytes(heap.Allocate(4));
  char* const one = Bytes(heap.Allocate(1));
  // Even a request for 0 bytes takes four, which gives it an address of its own; 5 bytes take
  // eight.
  EXPECT_EQ(five, zero + 4);
  EXPECT_EQ(four, five + 8);
  EXPECT_EQ(one, four + 4);
  EXPECT_EQ(DumpOf(heap), HeapDump(1, 1, 4096, 1, 1));
}

TEST_F(HeapTest, AnExactFitStaysOnThePageAndTheNextRequestMovesOn) {
  Quon::DefaultHeap heap(16);
  char* const first = Bytes(heap.Allocate(12));
  EXPECT_EQ(heap.Allocate(4), first + 12);
  EXPECT_EQ(DumpOf(heap), HeapDump(1, 1, 16, 1, 1));
  // The page is full at 12 + 4 = 16 bytes, so even one byte needs a second page.
  heap.Allocate(1);
  EXPECT_EQ(DumpOf(heap), HeapDump(1, 2, 16, 2, 2));
}

TEST_F(HeapTest, ARequestThatDoesNotFitTakesANewPageForGood) {
  Quon::DefaultHeap heap(16);
  heap.Allocate(12);  // 4 bytes left
  char* const wide = Bytes(heap.Allocate(8));
  EXPECT_EQ(DumpOf(heap), HeapDump(1, 2, 16, 2, 2));
  // The 4 bytes left on the first page are never used again.
  EXPECT_EQ(heap.Allocate(4), wide + 8);
  EXPECT_EQ(DumpOf(heap), HeapDump(1, 2, 16, 2, 2));
}

TEST_F(HeapTest, ALargeRequestGetsAPageOfItsOwnSize) {
  Quon::DefaultHeap heap(4096);
  char* const large = Bytes(heap.Allocate(8192));
  std::memset(large, 1, 8192);
  EXPECT_EQ(DumpOf(heap), HeapDump(1, 1, 4096, 1, 1));
  // The page made for the large block has no room left, so this opens an ordinary page of 4096
  // bytes.
  heap.Allocate(4);
  EXPECT_EQ(DumpOf(heap), HeapDump(1, 2, 4096, 2, 2));
  // A request of exactly the page size fills a page: the next one moves on.
  heap.Allocate(4096);
  heap.Allocate(4);
  // The request for 4096 did not fit in the 4092 bytes left on the second page and took a third,
  // which it filled; the last request took the fourth.
  EXPECT_EQ(DumpOf(heap), HeapDump(1, 4, 4096, 4, 4));
}

TEST_F(HeapTest, PageSizeZeroGivesEveryRequestAPageOfItsOwn) {
  Quon::DefaultHeap heap(0);
  for (unsigned size : {0u, 4u, 100u}) std::memset(heap.Allocate(size), 1, size);
  EXPECT_EQ(DumpOf(heap), HeapDump(1, 3, 0, 3, 3));
}

TEST_F(HeapTest, DeallocateEmptiesTheHeapAndKeepsTheHighWaterMark) {
  Quon::DefaultHeap heap(16);
  heap.Deallocate();  // nothing to do on a fresh heap
  EXPECT_EQ(DumpOf(heap), HeapDump(1, 0, 16, 0, 0));

  for (int i = 0; i < 3; ++i) heap.Allocate(16);
  Marked(heap, 4);
  // Each request for 16 fills a page and the marked block opens the fourth; four pages and one
  // finaliser make 5.
  EXPECT_EQ(DumpOf(heap), HeapDump(1, 4, 16, 4, 5));
  heap.Deallocate();
  EXPECT_EQ(DumpOf(heap), HeapDump(1, 4, 16, 0, 0));

  // Used again: the first request takes a page; a lower count keeps the mark.
  heap.Allocate(4);
  EXPECT_EQ(DumpOf(heap), HeapDump(1, 4, 16, 1, 1));
  heap.Deallocate();
  EXPECT_EQ(DumpOf(heap), HeapDump(1, 4, 16, 0, 0));
}

TEST_F(HeapTest, FinalisersRunOnceInAllocationOrderWhileTheirPagesLive) {
  Quon::DefaultHeap heap(16);
  // 8 + 4 + 4 bytes fill the first page, 12 open the second and 64 exceed the page size, so the
  // expected order runs across three pages.
  void* const opener = Marked(heap, 8);  // the block that opens a page
  void* const middle = Marked(heap, 4);
  heap.Allocate(4);  // no finaliser
  void* const next_page = Marked(heap, 12);
  void* const own_page = Marked(heap, 64);
  heap.Deallocate();
  EXPECT_EQ(finalised, (std::vector<void*>{opener, middle, next_page, own_page}));
  EXPECT_TRUE(marks_intact);

  heap.Deallocate();  // each once
  EXPECT_EQ(finalised.size(), 4u);
}

TEST_F(HeapTest, ReleasingTheLastReferenceRunsTheFinalisers) {
  Quon::Heap* heap = Quon::NewDefaultHeap(4096);
  void* const block = Marked(*heap, 4);
  // The count goes from 1 to 2 and back to 1, which must not run the finaliser; the next Detach
  // takes it to 0.
  heap->Attach();
  heap->Detach();
  EXPECT_TRUE(finalised.empty());
  heap->Detach();
  EXPECT_EQ(finalised, std::vector<void*>{block});
  EXPECT_TRUE(marks_intact);
}

TEST_F(HeapTest, RequestsBeyondThirtyTwoBitsThrowAndHandOutNothing) {
  Quon::DefaultHeap heap(4096);
  char* const first = Bytes(heap.Allocate(4));
  // Rounded up to a multiple of four, these sizes would wrap to 0 in 32 bits and pass for a tiny
  // request.
  for (unsigned size : {0xFFFFFFFDu, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
    EXPECT_THROW(heap.Allocate(size, Remember), std::bad_alloc) << size;
  }
  EXPECT_EQ(DumpOf(heap), HeapDump(1, 1, 4096, 1, 1));
  // The refused requests moved nothing: the next block follows the first directly.
  EXPECT_EQ(heap.Allocate(4), first + 4);
  heap.Deallocate();
  EXPECT_TRUE(finalised.empty());
}

// Finalisers that use the heap that runs them.
Quon::Heap* running = nullptr;
void* allocated_inside = nullptr;

// Called while the heap that `running` points to is in the middle of releasing its blocks; a test
// has to set `running` before that. Writing all 32 bytes shows that the new block is usable.
void AllocateInside(void*) {
  allocated_inside = running->Allocate(32);
  std::memset(allocated_inside, 1, 32);
}

// The new block has a finaliser too, so it gives the heap more to release while a release is
// already under way.
void AllocateMarkedInside(void*) { allocated_inside = Marked(*running, 4); }

void DeallocateInside(void*) { running->Deallocate(); }

void Throw(void*) { throw std::runtime_error("finaliser failed"); }

TEST_F(HeapTest, AFinaliserThatAllocatesGetsAFreshPageThatStaysWithTheHeap) {
  Quon::DefaultHeap heap(4096);
  running = &heap;
  heap.Allocate(8);
  heap.Allocate(8, AllocateInside);
  heap.Deallocate();
  // The page taken by the finaliser is still held after Deallocate. The high-water mark stays at
  // 1, so the page being released and the fresh one are not added up.
  EXPECT_EQ(DumpOf(heap), HeapDump(1, 1, 4096, 1, 1));
  EXPECT_EQ(heap.Allocate(4), Bytes(allocated_inside) + 32);
  heap.Deallocate();
  EXPECT_EQ(DumpOf(heap), HeapDump(1, 1, 4096, 0, 0));
}

TEST_F(HeapTest, AFinaliserThatDeallocatesClearsOnlyWhatCameAfterIt) {
  Quon::DefaultHeap heap(4096);
  running = &heap;
  void* const first = Marked(heap, 4);
  heap.Allocate(4, AllocateMarkedInside);
  heap.Allocate(4, DeallocateInside);
  void* const last = Marked(heap, 4);
  heap.Deallocate();
  // The inner Deallocate finalises the block allocated a moment before but leaves `last` to the
  // outer call, which is why `last` comes at the end and each block appears once.
  EXPECT_EQ(finalised, (std::vector<void*>{first, allocated_inside, last}));
  EXPECT_TRUE(marks_intact);
  EXPECT_EQ(DumpOf(heap), HeapDump(1, 1, 4096, 0, 0));
}

TEST_F(HeapTest, TheDestructorAlsoReleasesWhatFinalisersAllocated) {
  auto* heap = new Quon::DefaultHeap(4096);
  running = heap;
  heap->Allocate(4, AllocateMarkedInside);
  // Drops the one reference and so destroys the heap. The marked block comes into being during
  // that destruction, so a single pass over the finalisers known at its start would miss it.
  heap->Detach();
  EXPECT_EQ(finalised, std::vector<void*>{allocated_inside});
  EXPECT_TRUE(marks_intact);
}

TEST_F(HeapTest, AThrowingFinaliserLetsTheOthersRunAndLeavesTheHeapEmpty) {
  Quon::DefaultHeap heap(16);
  void* const before = Marked(heap, 4);
  heap.Allocate(4, Throw);
  // Fills a second page, which puts `after` on a third: one finaliser throws between two blocks of
  // a page and another on a page of its own.
  heap.Allocate(16, Throw);
  void* const after = Marked(heap, 4);
  try {
    heap.Deallocate();
    // Reached when nothing was thrown; without it the test would pass in silence.
    ADD_FAILURE() << "the finaliser's exception did not leave";
  } catch (std::runtime_error const& error) {
    EXPECT_STREQ(error.what(), "finaliser failed");
  }
  // Both marked blocks were finalised although two finalisers threw between them, while a single
  // exception reached the caller.
  EXPECT_EQ(finalised, (std::vector<void*>{before, after}));
  EXPECT_TRUE(marks_intact);
  EXPECT_EQ(DumpOf(heap), HeapDump(1, 3, 16, 0, 0));
  // An exception that left the destructor would end the program, as destructors are noexcept
  // unless declared otherwise.
  heap.Allocate(4, Throw);  // dropped by the destructor
}

}  // namespace
