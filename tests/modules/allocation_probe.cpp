// Replaces the global operator new and operator delete of the test program
// (and so of libquon.so loaded into it) with malloc-based ones that log to a
// fixed table while a probe records. When nothing records they only forward.
#include "modules/allocation_probe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t kMaxEvents = 1024;

struct Event {
  bool taken;
  void const* address;
  std::size_t size;
};

// Constant-initialised, so it works before any dynamic initialisation.
struct Log {
  bool recording;
  bool overflowed;
  std::size_t fail_at;
  std::size_t attempts;
  std::size_t count;
  Event events[kMaxEvents];
};
Log the_log;

void Record(bool taken, void const* address, std::size_t size) {
  if (!the_log.recording) return;
  if (the_log.count == kMaxEvents) {
    the_log.overflowed = true;
    return;
  }
  the_log.events[the_log.count++] = Event{taken, address, size};
}

}  // namespace

void* operator new(std::size_t size) {
  if (the_log.recording && ++the_log.attempts == the_log.fail_at) throw std::bad_alloc();
  void* block;
  while ((block = std::malloc(size ? size : 1)) == nullptr) {
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
  Record(true, block, size);
  return block;
}

void operator delete(void* block) noexcept {
  if (block) Record(false, block, 0);
  std::free(block);
}

void operator delete(void* block, std::size_t) noexcept { operator delete(block); }

namespace quon_test {

AllocationProbe::AllocationProbe(std::size_t fail_at) noexcept {
  the_log.overflowed = false;
  the_log.fail_at = fail_at;
  the_log.attempts = 0;
  the_log.count = 0;
  the_log.recording = true;
}

AllocationProbe::~AllocationProbe() { the_log.recording = false; }

Allocations AllocationProbe::Stop() {
  the_log.recording = false;
  EXPECT_FALSE(the_log.overflowed) << "more than " << kMaxEvents << " allocation events";
  Allocations seen;
  for (std::size_t i = 0; i < the_log.count; ++i) {
    Event const& event = the_log.events[i];
    if (event.taken) {
      seen.taken.push_back({event.address, event.size});
    } else {
      seen.freed.push_back(event.address);
    }
  }
  return seen;
}

bool AllocationProbe::Works() {
  AllocationProbe probe;
  ::operator delete(::operator new(1));
  return probe.Stop().taken.size() == 1;
}

}  // namespace quon_test
