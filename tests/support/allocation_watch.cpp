// SPDX-License-Identifier: MIT
// The replaced allocation functions. They take their blocks from the C
// library's own allocator (AddressSanitizer's under it), so that every block
// of the program comes from one allocator whatever a tool such as valgrind
// intercepts. All state is constant-initialised, so the functions work before
// and after the program's dynamic initialisation, and nothing here allocates
// on their path.
#include "support/allocation_watch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#if !defined(QUON_TEST_ADDRESS_SANITIZER)
// The C library's own allocator, under the names it exports for wrappers.
extern "C" void* __libc_malloc(std::size_t size) noexcept;
extern "C" void* __libc_calloc(std::size_t count, std::size_t size) noexcept;
extern "C" void* __libc_realloc(void* block, std::size_t size) noexcept;
extern "C" void* __libc_memalign(std::size_t alignment, std::size_t size) noexcept;
extern "C" void __libc_free(void* block) noexcept;
#endif

namespace {

using quon_test::AllocationEvent;
using quon_test::Failing;
using quon_test::Family;

constexpr std::size_t kMaxEvents = 4096;

// Blocks taken while armed, in an open-addressing set of addresses.
constexpr int kSlotBits = 18;
constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;

struct State {
  bool armed;
  bool paused;
  bool fired;
  bool overflowed;
  Family family;
  Failing failing;
  std::size_t fail_at;
  std::size_t attempts;
  std::size_t outstanding;  // also the number of slots in use
  std::size_t count;
  AllocationEvent events[kMaxEvents];
  void* slots[kSlots];
};
State the_state;

// Whether calls of `family` are watched at this moment.
bool Watching(Family family) noexcept {
  return the_state.armed && !the_state.paused &&
         (the_state.family == Family::kAll || the_state.family == family);
}

void Log(AllocationEvent::Kind kind, void const* address, std::size_t size) noexcept {
  if (the_state.count == kMaxEvents) {
    the_state.overflowed = true;
    return;
  }
  the_state.events[the_state.count++] = AllocationEvent{kind, address, size};
}

std::size_t SlotOf(void const* block) noexcept {
  auto const bits = reinterpret_cast<std::uintptr_t>(block) >> 4;
  return static_cast<std::size_t>(bits * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits);
}

void Remember(void* block) noexcept {
  if (the_state.outstanding == kSlots / 2) {
    std::fputs("allocation watch: too many blocks outstanding\n", stderr);
    std::abort();
  }
  std::size_t slot = SlotOf(block);
  while (the_state.slots[slot] != nullptr) slot = (slot + 1) % kSlots;
  the_state.slots[slot] = block;
  ++the_state.outstanding;
}

// Removes `block` if it was remembered, shifting later entries of its run
// back so that lookups never meet a hole.
void Forget(void* block) noexcept {
  if (the_state.outstanding == 0) return;
  std::size_t slot = SlotOf(block);
  while (the_state.slots[slot] != block) {
    if (the_state.slots[slot] == nullptr) return;
    slot = (slot + 1) % kSlots;
  }
  --the_state.outstanding;
  std::size_t hole = slot;
  for (std::size_t next = (hole + 1) % kSlots; the_state.slots[next] != nullptr;
       next = (next + 1) % kSlots) {
    std::size_t const home = SlotOf(the_state.slots[next]);
    // The entry may move into the hole unless its home lies after the hole
    // (cyclically) and at or before its slot.
    bool const stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
    if (stays) continue;
    the_state.slots[hole] = the_state.slots[next];
    hole = next;
  }
  the_state.slots[hole] = nullptr;
}

// Counts one allocation of `family`; true when it is one that must fail.
bool MustFail(Family family) noexcept {
  if (!Watching(family)) return false;
  std::size_t const number = ++the_state.attempts;
  bool const fails = the_state.fail_at != 0 &&
                     (number == the_state.fail_at ||
                      (the_state.failing == Failing::kFromThenOn && number > the_state.fail_at));
  if (fails) the_state.fired = true;
  return fails;
}

// Logs an allocation of `family` (a null `block` when it failed) and
// remembers the block.
void Took(Family family, AllocationEvent::Kind kind, void* block, std::size_t size) noexcept {
  if (!Watching(family)) return;
  Log(kind, block, size);
  if (block != nullptr) Remember(block);
}

// Forgets a block about to be given back, and logs its release.
void Gave(Family family, AllocationEvent::Kind kind, void* block) noexcept {
  if (block == nullptr) return;
  Forget(block);
  if (Watching(family)) Log(kind, block, 0);
}

void* RawAllocate(std::size_t size) noexcept {
#if defined(QUON_TEST_ADDRESS_SANITIZER)
  return std::malloc(size);
#else
  return __libc_malloc(size);
#endif
}

void* RawAllocateAligned(std::size_t size, std::size_t alignment) noexcept {
#if defined(QUON_TEST_ADDRESS_SANITIZER)
  return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
#else
  return __libc_memalign(alignment, size);
#endif
}

void RawFree(void* block) noexcept {
#if defined(QUON_TEST_ADDRESS_SANITIZER)
  std::free(block);
#else
  __libc_free(block);
#endif
}

// operator new: an injected failure throws at once; a real one goes through
// the new-handler as the standard asks.
void* New(std::size_t size, std::size_t alignment) {
  if (MustFail(Family::kNew)) {
    Took(Family::kNew, AllocationEvent::kNew, nullptr, size);
    throw std::bad_alloc();
  }
  std::size_t const request = size == 0 ? 1 : size;
  for (;;) {
    void* const block =
        alignment == 0 ? RawAllocate(request) : RawAllocateAligned(request, alignment);
    if (block != nullptr) {
      Took(Family::kNew, AllocationEvent::kNew, block, size);
      return block;
    }
    std::new_handler const handler = std::get_new_handler();
    if (handler == nullptr) {
      Took(Family::kNew, AllocationEvent::kNew, nullptr, size);
      throw std::bad_alloc();
    }
    handler();
  }
}

void* NewNoThrow(std::size_t size, std::size_t alignment) noexcept {
  try {
    return New(size, alignment);
  } catch (...) {
    return nullptr;
  }
}

void Delete(void* block) noexcept {
  Gave(Family::kNew, AllocationEvent::kDelete, block);
  RawFree(block);
}

}  // namespace

void* operator new(std::size_t size) { return New(size, 0); }
void* operator new[](std::size_t size) { return New(size, 0); }
void* operator new(std::size_t size, std::nothrow_t const&) noexcept { return NewNoThrow(size, 0); }
void* operator new[](std::size_t size, std::nothrow_t const&) noexcept {
  return NewNoThrow(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return New(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return New(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, std::nothrow_t const&) noexcept {
  return NewNoThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, std::nothrow_t const&) noexcept {
  return NewNoThrow(size, static_cast<std::size_t>(alignment));
}

void operator delete(void* block) noexcept { Delete(block); }
void operator delete[](void* block) noexcept { Delete(block); }
void operator delete(void* block, std::size_t) noexcept { Delete(block); }
void operator delete[](void* block, std::size_t) noexcept { Delete(block); }
void operator delete(void* block, std::nothrow_t const&) noexcept { Delete(block); }
void operator delete[](void* block, std::nothrow_t const&) noexcept { Delete(block); }
void operator delete(void* block, std::align_val_t) noexcept { Delete(block); }
void operator delete[](void* block, std::align_val_t) noexcept { Delete(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { Delete(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { Delete(block); }
void operator delete(void* block, std::align_val_t, std::nothrow_t const&) noexcept {
  Delete(block);
}
void operator delete[](void* block, std::align_val_t, std::nothrow_t const&) noexcept {
  Delete(block);
}

#if !defined(QUON_TEST_ADDRESS_SANITIZER)

namespace {

// A failure is reported as the C library reports it: null, and errno set to
// ENOMEM, which callers such as realpath pass on.
void* Refused() noexcept {
  errno = ENOMEM;
  return nullptr;
}

}  // namespace

extern "C" void* malloc(std::size_t size) noexcept {
  void* const block = MustFail(Family::kMalloc) ? Refused() : __libc_malloc(size);
  Took(Family::kMalloc, AllocationEvent::kMalloc, block, size);
  return block;
}

extern "C" void* calloc(std::size_t count, std::size_t size) noexcept {
  std::size_t total;
  if (__builtin_mul_overflow(count, size, &total)) total = SIZE_MAX;
  void* const block = MustFail(Family::kMalloc) ? Refused() : __libc_calloc(count, size);
  Took(Family::kMalloc, AllocationEvent::kMalloc, block, total);
  return block;
}

// A block that moves, or shrinks to nothing, is logged as given back before
// the one it becomes is logged as taken.
extern "C" void* realloc(void* block, std::size_t size) noexcept {
  if (block == nullptr) return malloc(size);
  if (MustFail(Family::kMalloc)) {
    Took(Family::kMalloc, AllocationEvent::kMalloc, nullptr, size);
    return Refused();
  }
  void* const moved = __libc_realloc(block, size);
  if (moved != nullptr || size == 0) Gave(Family::kMalloc, AllocationEvent::kFree, block);
  if (moved != nullptr || size != 0) Took(Family::kMalloc, AllocationEvent::kMalloc, moved, size);
  return moved;
}

extern "C" void free(void* block) noexcept {
  Gave(Family::kMalloc, AllocationEvent::kFree, block);
  __libc_free(block);
}

#endif

namespace quon_test {

Blocks BlocksOf(std::vector<AllocationEvent> const& events) {
  Blocks blocks;
  for (AllocationEvent const& event : events) {
    if (event.Takes() && event.address != nullptr) blocks.taken.push_back(event);
    if (event.Gives()) blocks.freed.push_back(event.address);
  }
  return blocks;
}

AllocationWatch::AllocationWatch(Family family, std::size_t fail_at, Failing failing) noexcept {
  // Every slot in use holds an outstanding block, so the set is empty when
  // none is.
  if (the_state.outstanding != 0) std::memset(the_state.slots, 0, sizeof the_state.slots);
  the_state.outstanding = 0;
  the_state.fired = false;
  the_state.overflowed = false;
  the_state.family = family;
  the_state.failing = failing;
  the_state.fail_at = fail_at;
  the_state.attempts = 0;
  the_state.count = 0;
  the_state.paused = false;
  the_state.armed = true;
}

AllocationWatch::~AllocationWatch() { Stop(); }

void AllocationWatch::Stop() noexcept { the_state.armed = false; }

std::vector<AllocationEvent> AllocationWatch::Events() {
  Stop();
  EXPECT_FALSE(the_state.overflowed) << "more than " << kMaxEvents << " allocation events";
  return std::vector<AllocationEvent>(the_state.events, the_state.events + the_state.count);
}

bool AllocationWatch::Fired() const noexcept { return the_state.fired; }

std::size_t AllocationWatch::Attempts() const noexcept { return the_state.attempts; }

std::size_t AllocationWatch::Outstanding() const noexcept { return the_state.outstanding; }

void AllocationWatch::Note(void const* address) noexcept {
  if (the_state.armed && !the_state.paused) Log(AllocationEvent::kNoted, address, 0);
}

bool AllocationWatch::Works() {
  AllocationWatch watch(Family::kNew);
  ::operator delete(::operator new(1));
  watch.Stop();
  return watch.Attempts() == 1;
}

Unarmed::Unarmed() noexcept : was_paused(the_state.paused) { the_state.paused = true; }

Unarmed::~Unarmed() { the_state.paused = was_paused; }

}  // namespace quon_test
