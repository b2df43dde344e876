// SPDX-License-Identifier: MIT
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <new>
#include <ostream>
#include <utility>
#include <vector>

#include "object/record.h"
#include "quon/runtime.h"
#include "runtime/poison.h"

namespace Quon {

namespace {

// The largest request whose rounding up to a multiple of 4 fits 32 bits.
constexpr unsigned int kLargestRequest = 0xFFFFFFFC;

// A request rounded up to a multiple of 4, 0 counting as 4. Computed in 64
// bits, so a request above `kLargestRequest` gives a size that no page has
// room for instead of wrapping to 0.
inline std::uint64_t Rounded(unsigned int size) noexcept {
  return size == 0 ? 4 : (std::uint64_t{size} + 3) & ~std::uint64_t{3};
}

// Gives a page back to the C runtime.
void ReleasePage(char* page) noexcept {
  poison::ShowAll(page);
  std::free(page);
}

// How many pages ahead `ReleasePages` asks for the bookkeeping of the C
// runtime: enough to cover a miss to memory with the work of freeing the
// pages in between.
constexpr std::size_t kReleaseAhead = 16;

// Frees `pages`, newest first. `free` reads (and rewrites) the bookkeeping
// that the C runtime keeps just before each block; the writes to the later
// pages have long pushed it out of the cache when the heap is cleared, so it
// is fetched a few pages ahead, and each free finds it at hand. Fetching is
// only a hint: it reads nothing the program sees and never faults, so on a C
// runtime that keeps its bookkeeping elsewhere the fetch is wasted, nothing
// more; no result depends on where that bookkeeping lies.
void ReleasePages(std::vector<char*> const& pages) noexcept {
  std::size_t left = pages.size();
  while (left > 0) {
    --left;
    if (left >= kReleaseAhead) {
      std::uintptr_t const ahead = reinterpret_cast<std::uintptr_t>(pages[left - kReleaseAhead]);
      __builtin_prefetch(reinterpret_cast<void const*>(ahead - sizeof(void*)), 1);
    }
    ReleasePage(pages[left]);
  }
}

}  // namespace

Heap::~Heap() = default;

const unsigned int DefaultHeap::alignment = 4;

DefaultHeap::DefaultHeap(unsigned int pagesize)
    : pagesize(pagesize > kLargestRequest ? kLargestRequest : (pagesize + 3) & ~3u) {}

DefaultHeap::~DefaultHeap() {
  while (!blocks.pages.empty() || !blocks.finalisers.empty()) {
    try {
      DefaultHeap::Deallocate();
    } catch (...) {
      // Everything taken out was released; the loop clears what is left.
    }
  }
}

void DefaultHeap::Insert(std::ostream& stream) const {
  record::WriteHeader(stream, "Quon::DefaultHeap", references);
  record::Write(stream, "maxpages", maxpages > pages ? maxpages : pages);
  record::Write(stream, "pagesize", pagesize);
  record::Write(stream, "pages", pages);
  record::Write(stream, "blocks",
                static_cast<unsigned int>(blocks.pages.size() + blocks.finalisers.size()));
}

// Aligned to a cache line, so that the common case below (under 40 bytes of
// code) is fetched and decoded as one piece instead of straddling two lines:
// it runs once per block, and that makes a measurable difference to each call.
[[gnu::aligned(64)]] void* DefaultHeap::Allocate(unsigned int size, void (*finaliser)(void*)) {
  // The common case, a block without a finaliser that fits, reads `next` and
  // `end` and writes `next`: no stack frame, one compare of the new end
  // against the room. `(size - 1) | 3` plus 1 is the size rounded up to a
  // multiple of 4, and 2^32 for a request of 0, which no page has room for:
  // a request of 0 takes the slow path with the rest.
  char* const block = next;
  std::uintptr_t const after =
      reinterpret_cast<std::uintptr_t>(block) + (std::uint64_t{(size - 1u) | 3u} + 1);
  if (__builtin_expect(finaliser == nullptr && after <= reinterpret_cast<std::uintptr_t>(end), 1)) {
    next = reinterpret_cast<char*>(after);
    poison::Show(block, size);
    return block;
  }
  return AllocateSlowly(size, finaliser);
}

void* DefaultHeap::AllocateSlowly(unsigned int size, void (*finaliser)(void*)) {
  std::uint64_t const rounded = Rounded(size);
  if (rounded <= Room()) {
    // It fits (a request of 0, or one with a finaliser): only the
    // finaliser's record is to be stored, before the heap changes.
    char* const block = next;
    if (finaliser != nullptr) blocks.finalisers.push_back(Record{finaliser, block});
    next = block + rounded;
    poison::Show(block, size);
    return block;
  }
  if (size > kLargestRequest) throw std::bad_alloc();
  std::size_t const bytes = rounded < pagesize ? pagesize : static_cast<std::size_t>(rounded);
  // A page from `malloc` lies wholly inside the address space, so a block
  // carved from its start never passes the end of it.
  char* const fresh = static_cast<char*>(std::malloc(bytes));
  if (fresh == nullptr) throw std::bad_alloc();
  // Both records are stored before the heap changes, and taken back if the
  // second cannot be: a failure leaves the heap as it was.
  try {
    blocks.pages.push_back(fresh);
  } catch (...) {
    std::free(fresh);
    throw;
  }
  if (finaliser != nullptr) {
    try {
      blocks.finalisers.push_back(Record{finaliser, fresh});
    } catch (...) {
      blocks.pages.pop_back();
      std::free(fresh);
      throw;
    }
  }
  ++pages;
  page = fresh;
  next = fresh + rounded;
  end = rounded < pagesize ? fresh + pagesize : next;
  poison::Hide(fresh, bytes);
  poison::Show(fresh, size);
  return fresh;
}

void DefaultHeap::Deallocate() {
  // Taken out first, so that a finaliser finds an empty heap that it may use
  // and clear again without touching these records.
  Records const taken = std::move(blocks);
  blocks = Records();
  if (pages > maxpages) maxpages = pages;
  pages = 0;
  page = nullptr;
  next = nullptr;
  end = nullptr;

  std::exception_ptr failure;
  for (Record const& record : taken.finalisers) {
    try {
      record.function(record.pointer);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  ReleasePages(taken.pages);
  if (failure) std::rethrow_exception(failure);
}

Heap* NewDefaultHeap(unsigned int pagesize) { return new DefaultHeap(pagesize); }

}  // namespace Quon
