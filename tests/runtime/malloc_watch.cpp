// Replaces malloc and free of the test program with ones that forward to the
// C library's own and log to a fixed table while a watch is alive. The other
// allocation functions stay the C library's; they share its allocator.
#include "runtime/malloc_watch.h"

#include <gtest/gtest.h>

#include <cstdlib>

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

extern "C" void* __libc_malloc(std::size_t size) noexcept;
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
