// The replaced allocation functions. All state is constant-initialised, so
// the functions work before and after the program's dynamic initialisation,
// and nothing here allocates.
#include "reliability/failing_allocator.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// AddressSanitizer brings its own malloc family, so in such builds only the operators new and
// delete are replaced and allocations made straight from C go uncounted.
#define QUON_TEST_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(QUON_TEST_ADDRESS_SANITIZER)
#define QUON_TEST_ADDRESS_SANITIZER 1
#endif

#if !defined(QUON_TEST_ADDRESS_SANITIZER)
// The C library's own allocator, under the names it exports for wrappers.
extern "C" void* __libc_malloc(std::size_t size) noexcept;
extern "C" void* __libc_calloc(std::size_t count, std::size_t size) noexcept;
extern "C" void* __libc_realloc(void* block, std::size_t size) noexcept;
extern "C" void* __libc_memalign(std::size_t alignment, std::size_t size) noexcept;
extern "C" void __libc_free(void* block) noexcept;
#endif

namespace {

// Blocks taken while armed, in an open-addressing set of addresses.
constexpr std::size_t kSlots = std::size_t{1} << 18;

// Static storage starts as zeros, which here means disarmed and with an empty table, so
// allocations made before any constructor runs pass straight through.
struct State {
  bool armed;
  bool paused;
  bool fired;
  // Counted from 1. Zero lets every allocation through, because attempts is raised before the
  // comparison.
  std::size_t fail_at;
  std::size_t attempts;
  // The number of occupied slots; Remember and Forget must change both together.
  std::size_t outstanding;
  void* slots[kSlots];
};
State the_state;

// Allocators usually align blocks to 16 bytes, so the low four bits say little and are dropped.
// The product's top 18 bits give an index from 0 to 262143; the 18 must match the exponent in
// kSlots.
std::size_t SlotOf(void const* block) noexcept {
  auto const bits = reinterpret_cast<std::uintptr_t>(block) >> 4;
  return static_cast<std::size_t>(bits * 0x9E3779B97F4A7C15ull) >> (64 - 18);
}

void Remember(void* block) noexcept {
  // Blocks taken while disarmed or paused are not recorded, and Forget later ignores them.
  if (!the_state.armed || the_state.paused || block == nullptr) return;
  // Filling at most half the table, 131072 blocks, keeps probe runs short and guarantees that the
  // loop below finds an empty slot.
  if (the_state.outstanding == kSlots / 2) {
    std::fputs("failing allocator: too many blocks outstanding\n", stderr);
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
  // Unlike Remember, this works while disarmed or paused too: a block taken while armed may be
  // freed later, and would otherwise count as left over.
  if (block == nullptr || the_state.outstanding == 0) return;
  std::size_t slot = SlotOf(block);
  while (the_state.slots[slot] != block) {
    // An empty slot ends the run, so the block was never recorded.
    if (the_state.slots[slot] == nullptr) return;
    slot = (slot + 1) % kSlots;
  }
  --the_state.outstanding;
  std::size_t hole = slot;
  for (std::size_t next = (hole + 1) % kSlots; the_state.slots[next] != nullptr;
       next = (next + 1) % kSlots) {
    // With the hole at 5, an entry in slot 6 whose home is 5 moves back, while one whose home is 6
    // stays. Across the end, with the hole at 262143 and the entry in slot 0, home 262143 moves
    // and home 0 stays.
    std::size_t const home = SlotOf(the_state.slots[next]);
    // The entry may move into the hole unless its home lies after the hole
    // (cyclically) and at or before its slot.
    bool const stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
    if (stays) continue;
    the_state.slots[hole] = the_state.slots[next];
    // The slot just vacated is the new hole, and the walk goes on until the run ends; only the
    // last hole is emptied.
    hole = next;
  }
  the_state.slots[hole] = nullptr;
}

// Counts one allocation; true when it is the one that must fail.
bool MustFail() noexcept {
  if (!the_state.armed || the_state.paused) return false;
  // Exactly one attempt fails: with fail_at 3, the first two succeed, the third fails and the
  // fourth succeeds again, so cleanup code can still allocate.
  if (++the_state.attempts != the_state.fail_at) return false;
  the_state.fired = true;
  return true;
}

// Goes below the replaced malloc, because New already counts and remembers the block; calling
// malloc here would do both twice.
void* RawAllocate(std::size_t size) noexcept {
#if defined(QUON_TEST_ADDRESS_SANITIZER)
  return std::malloc(size);
#else
  return __libc_malloc(size);
#endif
}

void* RawAllocateAligned(std::size_t size, std::size_t alignment) noexcept {
#if defined(QUON_TEST_ADDRESS_SANITIZER)
  // aligned_alloc expects a multiple of the alignment, so the size is rounded up: 20 bytes at
  // alignment 16 become 32.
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
  if (MustFail()) throw std::bad_alloc();
  // operator new must return a non-null pointer even for zero bytes, while malloc(0) may return
  // null and would look like a failure.
  if (size == 0) size = 1;
  for (;;) {
    // Alignment 0 stands for the ordinary forms, which pass no alignment.
    void* const block = alignment == 0 ? RawAllocate(size) : RawAllocateAligned(size, alignment);
    if (block != nullptr) {
      Remember(block);
      return block;
    }
    std::new_handler const handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    // The handler may free memory, throw or end the program; if it returns, the allocation is
    // tried again without being counted a second time.
    handler();
  }
}

// Catches whatever New throws, including an exception from the new-handler, since nothing may
// leave a noexcept function.
void* NewNoThrow(std::size_t size, std::size_t alignment) noexcept {
  try {
    return New(size, alignment);
  } catch (...) {
    return nullptr;
  }
}

void Delete(void* block) noexcept {
  // The address is dropped while the block is still held, before the allocator can hand it out
  // again.
  Forget(block);
  RawFree(block);
}

}  // namespace

// Every form of new below ends in New or NewNoThrow and every form of delete in Delete, so a block
// is counted once whichever pair is used.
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

// An injected failure shows as null, the way C callers expect it. Remember ignores the null of a
// real failure.
extern "C" void* malloc(std::size_t size) noexcept {
  if (MustFail()) return nullptr;
  void* const block = __libc_malloc(size);
  Remember(block);
  return block;
}

extern "C" void* calloc(std::size_t count, std::size_t size) noexcept {
  if (MustFail()) return nullptr;
  void* const block = __libc_calloc(count, size);
  Remember(block);
  return block;
}

extern "C" void* realloc(void* block, std::size_t size) noexcept {
  // malloc does the counting for this case, so it must come before MustFail or one call would
  // count as two attempts.
  if (block == nullptr) return malloc(size);
  // The old block stays valid and remembered, as realloc promises on failure.
  if (MustFail()) return nullptr;
  void* const moved = __libc_realloc(block, size);
  // A null result for size 0 means that the block was freed; for any other size it means failure,
  // and the old block is still outstanding.
  if (moved != nullptr || size == 0) Forget(block);
  Remember(moved);
  return moved;
}

extern "C" void free(void* block) noexcept {
  Forget(block);
  __libc_free(block);
}

#endif

namespace quon_test {

// Tells callers whether counts include the malloc family or only operator new.
bool WatchesMalloc() noexcept {
#if defined(QUON_TEST_ADDRESS_SANITIZER)
  return false;
#else
  return true;
#endif
}

// Clears entries left by an earlier run and arms last, once all counters are reset. The state is
// global, so a second object would wipe the first one's counts.
FailingAllocations::FailingAllocations(std::size_t fail_at) noexcept {
  std::memset(the_state.slots, 0, sizeof the_state.slots);
  the_state.fired = false;
  the_state.fail_at = fail_at;
  the_state.attempts = 0;
  the_state.outstanding = 0;
  the_state.paused = false;
  the_state.armed = true;
}

FailingAllocations::~FailingAllocations() { Stop(); }

// Only disarms: the results stay readable, and freeing a remembered block still lowers
// Outstanding. Calling it before the destructor does no harm.
void FailingAllocations::Stop() noexcept { the_state.armed = false; }

// False after a run means that it made fewer than fail_at counted allocations.
bool FailingAllocations::Fired() const noexcept { return the_state.fired; }

std::size_t FailingAllocations::Attempts() const noexcept { return the_state.attempts; }

std::size_t FailingAllocations::Outstanding() const noexcept { return the_state.outstanding; }

// Saves the earlier state so that scopes nest: an inner one restores paused, and only the
// outermost resumes counting.
Unarmed::Unarmed() noexcept : was_paused(the_state.paused) { the_state.paused = true; }

Unarmed::~Unarmed() { the_state.paused = was_paused; }

}  // namespace quon_test
