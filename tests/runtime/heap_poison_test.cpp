// SPDX-License-Identifier: MIT
// Under AddressSanitizer the heap hides the room of its pages that no block
// covers, so that running past the end of a block is reported.
#include <gtest/gtest.h>
#include <quon/runtime.h>

#include <cstring>

#include "support/sanitizers.h"

namespace {

void Overrun(Quon::Heap& heap) {
  char* const block = static_cast<char*>(heap.Allocate(16));
  std::memset(block, 1, 16);
  static_cast<char volatile*>(block)[16] = 1;
}

TEST(HeapPoisonDeathTest, RunningPastABlockIsReported) {
  if (!quon_test::kAddressSanitizer) GTEST_SKIP() << "needs AddressSanitizer";
  Quon::DefaultHeap heap(4096);
  EXPECT_DEATH(Overrun(heap), "use-after-poison");
}

TEST(HeapPoisonDeathTest, ABlockAndTheBlocksBeforeItStayUsable) {
  if (!quon_test::kAddressSanitizer) GTEST_SKIP() << "needs AddressSanitizer";
  Quon::DefaultHeap heap(64);
  char* const first = static_cast<char*>(heap.Allocate(24));
  char* const second = static_cast<char*>(heap.Allocate(40));  // fills the page
  char* const large = static_cast<char*>(heap.Allocate(100));  // a page of its own
  std::memset(first, 1, 24);
  std::memset(second, 2, 40);
  std::memset(large, 3, 100);
  EXPECT_EQ(first[23] + second[39] + large[99], 6);
  heap.Deallocate();
}

}  // namespace
