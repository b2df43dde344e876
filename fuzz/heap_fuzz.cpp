// SPDX-License-Identifier: MIT
// Sequences of heap operations against a model of the page allocator: where
// each block must lie (back to back in the current page, or at the start of
// a new one), that blocks are aligned, never overlap and are wholly usable
// (every byte is written and read back), that finalisers run once each in
// allocation order, and that the counters of the dump follow.
#include <fuzzer/FuzzedDataProvider.h>
#include <quon/quon.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "support/check.h"
#include "support/records.h"

namespace {

using quon_fuzz::Require;
using quon_fuzz::RequireEqual;

// Finaliser calls, in the order in which they happen.
std::vector<void*> finalised;

void Finalise(void* block) { finalised.push_back(block); }

struct Block {
  std::uint64_t size;     // as requested
  std::uint64_t rounded;  // as carved from the page
  unsigned char fill;
};

class Model {
 public:
  explicit Model(unsigned int pagesize)
      : heap(Quon::NewDefaultHeap(pagesize)), pagesize((std::uint64_t{pagesize} + 3) & ~3ull) {
    finalised.clear();
  }
  Model(Model const&) = delete;
  Model& operator=(Model const&) = delete;

  ~Model() {
    CheckBlocks();
    finalised.clear();
    Require(heap->Detach() == 0, "the heap's last reference destroys it");
    Require(finalised == expected, "releasing the heap runs the finalisers in allocation order");
  }

  void Allocate(unsigned int size, bool finaliser) {
    std::uint64_t const rounded = size == 0 ? 4 : (std::uint64_t{size} + 3) & ~3ull;
    bool const fits = room >= 0 && static_cast<std::uint64_t>(room) >= rounded && pages > 0;
    auto* const block =
        static_cast<unsigned char*>(heap->Allocate(size, finaliser ? &Finalise : nullptr));
    auto const address = reinterpret_cast<std::uintptr_t>(block);
    Require(address % 4 == 0, "blocks are aligned to 4");
    if (fits) {
      Require(address == next, "a block that fits follows the previous one");
      room -= static_cast<std::int64_t>(rounded);
    } else {
      ++pages;
      std::uint64_t const bytes = rounded < pagesize ? pagesize : rounded;
      room = static_cast<std::int64_t>(bytes - rounded);
    }
    next = address + rounded;
    // No live block may share a byte with the new one.
    auto after = live.lower_bound(address);
    Require(after == live.end() || after->first >= address + rounded, "blocks never overlap");
    if (after != live.begin()) {
      auto const before = std::prev(after);
      Require(before->first + before->second.rounded <= address, "blocks never overlap");
    }
    unsigned char const fill = static_cast<unsigned char>(live.size() * 37 + 1);
    std::memset(block, fill, size);
    live[address] = Block{size, rounded, fill};
    if (finaliser) expected.push_back(block);
    CheckDump();
  }

  // Requests whose rounding does not fit 32 bits give nothing and record
  // nothing.
  void AllocateTooMuch(unsigned int size, bool finaliser) {
    bool refused = false;
    try {
      heap->Allocate(size, finaliser ? &Finalise : nullptr);
    } catch (std::bad_alloc const&) {
      refused = true;
    }
    Require(refused, "a request above 0xFFFFFFFC is refused with std::bad_alloc");
    CheckDump();
  }

  void Deallocate() {
    CheckBlocks();
    finalised.clear();
    heap->Deallocate();
    Require(finalised == expected, "each finaliser runs once, in allocation order");
    finalised.clear();
    expected.clear();
    live.clear();
    if (pages > maxpages) maxpages = pages;
    pages = 0;
    room = -1;
    CheckDump();
  }

  // Every byte of every block still holds what was written to it.
  void CheckBlocks() const {
    for (auto const& [address, block] : live) {
      auto const* bytes = reinterpret_cast<unsigned char const*>(address);
      for (std::uint64_t i = 0; i < block.size; ++i) {
        Require(bytes[i] == block.fill, "a block keeps what was written to it");
      }
    }
  }

  void CheckDump() const {
    std::ostringstream dump;
    dump << *heap;
    std::uint64_t const high = pages > maxpages ? pages : maxpages;
    RequireEqual(dump.str(),
                 " {class {Quon::DefaultHeap}} {references {1}} {maxpages {" +
                     std::to_string(high) + "}} {pagesize {" + std::to_string(pagesize) +
                     "}} {pages {" + std::to_string(pages) + "}} {blocks {" +
                     std::to_string(pages + expected.size()) + "}}",
                 "dump of the heap");
    quon_fuzz::RequireWellFormed(dump.str(), "the heap");
  }

  std::uint64_t PageSize() const { return pagesize; }

 private:
  Quon::Heap* heap;
  std::uint64_t pagesize;
  std::uint64_t pages = 0;
  std::uint64_t maxpages = 0;
  std::int64_t room = -1;  // room left in the current page; -1 for none
  std::uintptr_t next = 0;
  std::map<std::uintptr_t, Block> live;
  std::vector<void*> expected;  // blocks with a finaliser, oldest first
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  // Tiny pages make page turnover happen at once; 4096 is the default.
  static unsigned int const sizes[] = {0, 1, 4, 6, 16, 33, 64, 100, 256, 4096};
  Model model(input.PickValueInArray(sizes));
  std::uint64_t taken = 0;
  while (input.remaining_bytes() > 0 && taken < (1u << 20)) {
    switch (input.ConsumeIntegralInRange(0, 4)) {
      case 0: {
        // Around the page size: exact fits, near misses and pages of their own.
        auto const request = input.ConsumeIntegralInRange<unsigned int>(
            0, static_cast<unsigned int>(2 * model.PageSize() + 9));
        taken += request;
        model.Allocate(request, input.ConsumeBool());
        break;
      }
      case 1: {
        auto const request = input.ConsumeIntegralInRange<unsigned int>(0, 1u << 14);
        taken += request;
        model.Allocate(request, input.ConsumeBool());
        break;
      }
      case 2: {
        auto const request = input.ConsumeIntegralInRange<unsigned int>(0xFFFFFFFD, 0xFFFFFFFF);
        model.AllocateTooMuch(request, input.ConsumeBool());
        break;
      }
      case 3:
        model.Deallocate();
        break;
      default:
        model.CheckBlocks();
        break;
    }
  }
  return 0;
}
