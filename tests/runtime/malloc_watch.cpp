// Replaces malloc and free of the test program with ones that forward to the
// C library's own and log to a fixed table while a watch is alive, and the
// other allocation functions with plain forwarders to the same allocator.
#include "runtime/malloc_watch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t kMaxEvents = 4096;

// Constant-initialised, so it works before any dynamic initialisation.
struct Log {
  bool watching;
  bool overflowed;
  std::size_t fail_at;
  std::size_t attempts;
  std::size_t count;
  quon_test::MallocEvent events[kMaxEvents];
};
Log the_log;

void Record(quon_test::MallocEvent::Kind kind, void const* address, std::size_t size) noexcept {
  if (the_log.count == kMaxEvents) {
    the_log.overflowed = true;
    return;
  }
  the_log.events[the_log.count++] = quon_test::MallocEvent{kind, address, size};
}

}  // namespace

#if !defined(QUON_TEST_ADDRESS_SANITIZER)

// The C library's own allocator, under the names it exports for wrappers.
extern "C" void* __libc_malloc(std::size_t size) noexcept;
extern "C" void* __libc_calloc(std::size_t count, std::size_t size) noexcept;
extern "C" void* __libc_realloc(void* block, std::size_t size) noexcept;
extern "C" void* __libc_memalign(std::size_t alignment, std::size_t size) noexcept;
extern "C" void __libc_free(void* block) noexcept;

extern "C" void* malloc(std::size_t size) noexcept {
  if (!the_log.watching) return __libc_malloc(size);
  void* const block = ++the_log.attempts == the_log.fail_at ? nullptr : __libc_malloc(size);
  Record(quon_test::MallocEvent::kTaken, block, size);
  return block;
}

extern "C" void free(void* block) noexcept {
  if (the_log.watching && block != nullptr) Record(quon_test::MallocEvent::kFreed, block, 0);
  __libc_free(block);
}

// The rest of the allocation functions are replaced too, so that every
// block of the program comes from the same allocator whatever a tool such
// as valgrind intercepts: operator new goes through the watched malloc, as
// the C++ library's own does, and the others straight to the C library.
extern "C" void* calloc(std::size_t count, std::size_t size) noexcept {
  return __libc_calloc(count, size);
}

extern "C" void* realloc(void* block, std::size_t size) noexcept {
  return __libc_realloc(block, size);
}

namespace {

void* New(std::size_t size, std::size_t alignment) {
  if (size == 0) size = 1;
  for (;;) {
    void* const block = alignment == 0 ? malloc(size) : __libc_memalign(alignment, size);
    if (block != nullptr) return block;
    std::new_handler const handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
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

void operator delete(void* block) noexcept { free(block); }
void operator delete[](void* block) noexcept { free(block); }
void operator delete(void* block, std::size_t) noexcept { free(block); }
void operator delete[](void* block, std::size_t) noexcept { free(block); }
void operator delete(void* block, std::nothrow_t const&) noexcept { free(block); }
void operator delete[](void* block, std::nothrow_t const&) noexcept { free(block); }
void operator delete(void* block, std::align_val_t) noexcept { free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { free(block); }
void operator delete(void* block, std::align_val_t, std::nothrow_t const&) noexcept { free(block); }
void operator delete[](void* block, std::align_val_t, std::nothrow_t const&) noexcept {
  free(block);
}

#endif

namespace quon_test {

MallocWatch::MallocWatch(std::size_t fail_at) noexcept {
  the_log.overflowed = false;
  the_log.fail_at = fail_at;
  the_log.attempts = 0;
  the_log.count = 0;
  the_log.watching = true;
}

MallocWatch::~MallocWatch() { the_log.watching = false; }

void MallocWatch::Note(void const* address) noexcept {
  if (the_log.watching) Record(MallocEvent::kNoted, address, 0);
}

std::vector<MallocEvent> MallocWatch::Stop() {
  the_log.watching = false;
  EXPECT_FALSE(the_log.overflowed) << "more than " << kMaxEvents << " malloc events";
  return std::vector<MallocEvent>(the_log.events, the_log.events + the_log.count);
}

}  // namespace quon_test
