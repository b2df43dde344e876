// Watches the C runtime's malloc and free as the whole test program (and so
// libquon.so loaded into it) calls them, so that a test sees which pages the
// heap takes and gives back, in which order, and can make one malloc fail.
// Unavailable under AddressSanitizer, whose runtime owns malloc and free.
#ifndef QUON_TESTS_RUNTIME_MALLOC_WATCH_H
#define QUON_TESTS_RUNTIME_MALLOC_WATCH_H

#include <cstddef>
#include <vector>

#include "runtime/sanitizers.h"

namespace quon_test {

struct MallocEvent {
  enum Kind { kTaken, kFreed, kNoted };
  Kind kind;
  void const* address;  // null for a malloc that failed
  std::size_t size;     // the request, for kTaken
};

// True when malloc and free are watched in this build.
inline constexpr bool kMallocWatched = !kAddressSanitizer;

// While a watch is alive, every malloc and non-null free is logged. One watch
// at a time; single-threaded use only.
//
//   quon_test::MallocWatch watch(/*fail_at=*/1);  // the next malloc fails
//   ...
//   std::vector<quon_test::MallocEvent> seen = watch.Stop();
class MallocWatch {
 public:
  // Starts logging. When `fail_at` is not 0, the malloc with that number (1
  // for the next one) returns null instead.
  explicit MallocWatch(std::size_t fail_at = 0) noexcept;
  MallocWatch(MallocWatch const&) = delete;
  MallocWatch& operator=(MallocWatch const&) = delete;
  ~MallocWatch();

  // Adds a kNoted event for `address` to the log (from a finaliser, say), so
  // that it shows in order among the mallocs and frees.
  static void Note(void const* address) noexcept;

  // Stops logging and returns the events since the start.
  std::vector<MallocEvent> Stop();
};

}  // namespace quon_test

#endif  // QUON_TESTS_RUNTIME_MALLOC_WATCH_H
