// SPDX-License-Identifier: MIT
// The heap as the C runtime sees it: which pages it takes and frees, in which
// order relative to the finalisers, and what a failing malloc leaves behind.
#include <gtest/gtest.h>
#include <quon/runtime.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/allocation_watch.h"
#include "support/observe.h"

namespace {

using quon_test::AllocationEvent;
using quon_test::AllocationWatch;
using quon_test::DumpOf;

int finalised = 0;

void Note(void* block) {
  ++finalised;
  AllocationWatch::Note(block);
}

void NoteAndThrow(void* block) {
  Note(block);
  throw std::runtime_error("finaliser failed");
}

// The finalisers noted and the frees of `pages`, in the order they came.
std::vector<std::string> Story(std::vector<AllocationEvent> const& events,
                               std::vector<void*> const& pages) {
  std::vector<std::string> story;
  for (AllocationEvent const& event : events) {
    auto const page = std::find(pages.begin(), pages.end(), event.address);
    if (page == pages.end()) continue;
    std::string const which = std::to_string(page - pages.begin());
    if (event.kind == AllocationEvent::kNoted) story.push_back("finalise " + which);
    if (event.Gives()) story.push_back("free " + which);
  }
  return story;
}

class HeapMallocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!quon_test::kMallocWatched) GTEST_SKIP() << "malloc belongs to AddressSanitizer here";
    finalised = 0;
  }
};

TEST_F(HeapMallocTest, FinalisersAllRunBeforeThePagesAreFreedNewestFirst) {
  Quon::DefaultHeap heap(16);
  std::vector<void*> pages;
  for (int i = 0; i < 3; ++i) pages.push_back(heap.Allocate(16, Note));  // a page each
  AllocationWatch watch;
  heap.Deallocate();
  EXPECT_EQ(Story(watch.Events(), pages),
            (std::vector<std::string>{"finalise 0", "finalise 1", "finalise 2", "free 2", "free 1",
                                      "free 0"}));
}

TEST_F(HeapMallocTest, AThrowingFinaliserStillLetsEveryPageGo) {
  Quon::DefaultHeap heap(16);
  std::vector<void*> pages{heap.Allocate(16, NoteAndThrow), heap.Allocate(16, Note)};
  AllocationWatch watch;
  EXPECT_THROW(heap.Deallocate(), std::runtime_error);
  EXPECT_EQ(Story(watch.Events(), pages),
            (std::vector<std::string>{"finalise 0", "finalise 1", "free 1", "free 0"}));
}

TEST_F(HeapMallocTest, AFailedMallocLeavesTheHeapAsItWas) {
  // On a fresh heap a request with a finaliser allocates the page (malloc),
  // then the storage of the page records, then that of the finaliser records
  // (operator new); the watch numbers both kinds in one sequence.
  struct Case {
    char const* what;
    bool page_first;  // whether the heap already has a page with room
    std::size_t fail_at;
  };
  for (Case const& c : std::vector<Case>{{"the page", false, 1},
                                         {"the page record", false, 2},
                                         {"the finaliser record", false, 3},
                                         {"the finaliser record on a page", true, 1}}) {
    SCOPED_TRACE(c.what);
    finalised = 0;
    Quon::DefaultHeap heap(4096);
    char* const start = c.page_first ? static_cast<char*>(heap.Allocate(4)) : nullptr;
    std::string const before = DumpOf(heap);
    std::vector<AllocationEvent> events;
    {
      AllocationWatch watch(quon_test::Family::kAll, c.fail_at);
      EXPECT_THROW(heap.Allocate(8, Note), std::bad_alloc);
      events = watch.Events();
    }
    EXPECT_EQ(DumpOf(heap), before);
    // A page taken before the failure was given back.
    std::vector<void const*> kept;
    for (AllocationEvent const& event : events) {
      if (event.Takes() && event.address && event.size == 4096) {
        kept.push_back(event.address);
      }
      if (event.Gives()) {
        kept.erase(std::remove(kept.begin(), kept.end(), event.address), kept.end());
      }
    }
    EXPECT_TRUE(kept.empty());
    // Nothing was handed out: the next block comes from where it would have.
    if (start != nullptr) {
      EXPECT_EQ(heap.Allocate(4), start + 4);
    }
    heap.Deallocate();
    EXPECT_EQ(finalised, 0);
  }
}

TEST_F(HeapMallocTest, OnlyRequestsThatRoundWithinThirtyTwoBitsReachMalloc) {
  // The largest request served is 0xFFFFFFFC itself; the page asked for is
  // refused here, so that the test needs no 4 GiB.
  struct Case {
    unsigned int request;
    std::size_t page;  // the size asked of malloc; 0 for none
  };
  for (Case const& c : std::vector<Case>{{0xFFFFFFFBu, 0xFFFFFFFCu},
                                         {0xFFFFFFFCu, 0xFFFFFFFCu},
                                         {0xFFFFFFFDu, 0},
                                         {0xFFFFFFFFu, 0}}) {
    SCOPED_TRACE(c.request);
    Quon::DefaultHeap heap(4096);
    std::vector<AllocationEvent> events;
    {
      AllocationWatch failing(quon_test::Family::kMalloc, 1);
      EXPECT_THROW(heap.Allocate(c.request), std::bad_alloc);
      events = failing.Events();
    }
    // A refused request reaches malloc only for the exception object.
    std::size_t page = 0;
    for (AllocationEvent const& event : events) {
      if (event.size >= 4096) page = event.size;
    }
    EXPECT_EQ(page, c.page);
    EXPECT_EQ(DumpOf(heap),
              " {class {Quon::DefaultHeap}} {references {1}} {maxpages {0}} "
              "{pagesize {4096}} {pages {0}} {blocks {0}}");
  }
}

}  // namespace
