// SPDX-License-Identifier: MIT
// Allocation-failure sweeps over the runtime services: the name table growing
// past several bucket-array sizes, and the heap taking pages and finaliser
// records. Outside AddressSanitizer builds malloc fails too, which is where
// their pages come from. Whatever allocation fails, std::bad_alloc reaches
// the caller, no block is left over, and the table or heap that survives is
// unchanged by the failed call and usable.
#include <gtest/gtest.h>
#include <quon/quon.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "reliability/sweep.h"

namespace {

using quon_test::Sweep;
using quon_test::Unarmed;

std::string Dump(Quon::Component const& component) { return quon_test::PrintOf(component); }

std::string NamesDump(std::size_t size) {
  return " {class {Quon::DefaultNames}} {references {1}} {size {" + std::to_string(size) +
         "}} {bucket {4}}";
}

TEST(RuntimeSweep, NameTableGrowingPastSeveralBucketArrays) {
  // The table grows at 768 names and at every doubling of that after.
  constexpr std::size_t kNames = 17000;
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < kNames; ++i) texts.push_back("name-" + std::to_string(i * 7919));
  std::vector<char const*> names(kNames);
  Sweep("name table growing", [&] {
    auto const table = Quon::Adopt(Quon::NewDefaultNames());
    for (std::size_t i = 0; i < kNames; ++i) {
      // Odd names are kept as the caller's text, even ones copied.
      bool const copy = i % 2 == 0;
      try {
        names[i] = table->GetName(texts[i].c_str(), copy);
      } catch (std::bad_alloc const&) {
        // The failed request left nothing behind: the size is as before, the
        // names so far answer as before, and the same request now succeeds.
        Unarmed unarmed;
        EXPECT_EQ(Dump(*table), NamesDump(i));
        for (std::size_t j = 0; j < i; j += 997) {
          EXPECT_EQ(table->GetName(texts[j].c_str(), !copy), names[j]);
        }
        char const* const retried = table->GetName(texts[i].c_str(), copy);
        EXPECT_STREQ(retried, texts[i].c_str());
        EXPECT_EQ(Dump(*table), NamesDump(i + 1));
        throw;
      }
    }
    Unarmed unarmed;
    EXPECT_EQ(Dump(*table), NamesDump(kNames));
    for (std::size_t i = 0; i < kNames; ++i) {
      ASSERT_STREQ(names[i], texts[i].c_str());
      ASSERT_EQ(names[i] == texts[i].c_str(), i % 2 == 1);
    }
  });
}

// Finaliser calls, in order.
std::vector<void*> finalised;

void Finalise(void* block) {
  Unarmed unarmed;
  finalised.push_back(block);
}

TEST(RuntimeSweep, HeapTakingPagesAndFinaliserRecords) {
  finalised.reserve(4096);
  std::vector<void*> expected;
  expected.reserve(4096);
  Sweep(
      "heap taking pages and finaliser records",
      [&] {
        expected.clear();
        finalised.clear();
        auto const heap = Quon::Adopt(Quon::NewDefaultHeap(64));
        for (unsigned int i = 0; i < 1500; ++i) {
          bool const with_finaliser = i % 3 != 0;
          unsigned int const size = (i * 13) % 90;
          std::string before;
          {
            Unarmed unarmed;
            before = Dump(*heap);
          }
          void* block;
          try {
            block = heap->Allocate(size, with_finaliser ? &Finalise : nullptr);
          } catch (std::bad_alloc const&) {
            // Nothing was handed out or recorded, and the heap still serves.
            Unarmed unarmed;
            EXPECT_EQ(Dump(*heap), before);
            void* const again = heap->Allocate(size, &Finalise);
            expected.push_back(again);
            std::memset(again, 0x5A, size);
            throw;
          }
          std::memset(block, 0xA5, size);
          if (with_finaliser) expected.push_back(block);
          if (i == 700) {
            // Releasing halfway runs the finalisers recorded so far.
            heap->Deallocate();
            Unarmed unarmed;
            EXPECT_EQ(finalised, expected);
            expected.clear();
            finalised.clear();
          }
        }
      },
      [&] { EXPECT_EQ(finalised, expected) << "finalisers run once each, in allocation order"; });
}

}  // namespace
