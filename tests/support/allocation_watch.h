// SPDX-License-Identifier: MIT
// Watches the global allocation functions of a whole test program, and so of
// libquon.so loaded into it. A program that uses this header compiles
// support/allocation_watch.cpp into itself, which replaces every standard
// form of operator new and operator delete and, outside AddressSanitizer
// builds (whose runtime owns them), malloc, calloc, realloc and free. While a
// watch is armed, the functions of the family it watches log every call in
// order, count the allocations, can make a chosen one fail (operator new
// throws std::bad_alloc, malloc returns null) and remember the blocks taken
// and not yet given back. Otherwise they only forward to the C library's
// allocator.
#ifndef QUON_TESTS_SUPPORT_ALLOCATION_WATCH_H
#define QUON_TESTS_SUPPORT_ALLOCATION_WATCH_H

#include <cstddef>
#include <vector>

#include "support/sanitizers.h"

namespace quon_test {

// True when malloc and its kin are replaced, and so watched, in this build.
inline constexpr bool kMallocWatched = !kAddressSanitizer;

// The functions a watch counts, logs and may fail.
enum class Family {
  kNew,     // every form of operator new, with operator delete
  kMalloc,  // malloc, calloc and realloc, with free (none under AddressSanitizer)
  kAll,     // both, counted as one sequence
};

// Whether only the chosen allocation fails, or it and every one after it.
enum class Failing { kOnce, kFromThenOn };

struct AllocationEvent {
  enum Kind { kNew, kDelete, kMalloc, kFree, kNoted };
  Kind kind;
  void const* address;  // null for an allocation that failed
  std::size_t size;     // the request, for kNew and kMalloc; 0 otherwise

  // An allocation, whether or not it succeeded.
  bool Takes() const noexcept { return kind == kNew || kind == kMalloc; }
  // The release of a block (only non-null ones are logged).
  bool Gives() const noexcept { return kind == kDelete || kind == kFree; }
};

// The blocks an armed stretch took (successful allocations only) and gave
// back, each in order.
struct Blocks {
  std::vector<AllocationEvent> taken;
  std::vector<void const*> freed;
};
Blocks BlocksOf(std::vector<AllocationEvent> const& events);

// One armed stretch of the program. One at a time; single-threaded use only.
//
//   quon_test::AllocationWatch watch(quon_test::Family::kNew, /*fail_at=*/2);
//   Run();  // its 2nd operator new throws std::bad_alloc
//   std::vector<quon_test::AllocationEvent> seen = watch.Events();
class AllocationWatch {
 public:
  // Arms the watch over `family`. When `fail_at` is not 0, the allocation of
  // the family with that number (1 for the next one) fails, and with
  // Failing::kFromThenOn every one after it as well.
  explicit AllocationWatch(Family family = Family::kAll, std::size_t fail_at = 0,
                           Failing failing = Failing::kOnce) noexcept;
  AllocationWatch(AllocationWatch const&) = delete;
  AllocationWatch& operator=(AllocationWatch const&) = delete;
  ~AllocationWatch();

  // Stops logging, counting and failing; what was seen stays readable.
  void Stop() noexcept;

  // Stops the watch and returns the events logged while it was armed, in
  // order. Records a test failure when they overflowed the fixed log.
  std::vector<AllocationEvent> Events();

  // Whether the chosen allocation was reached (and so failed).
  bool Fired() const noexcept;
  // Allocations of the family attempted while armed.
  std::size_t Attempts() const noexcept;
  // Blocks of the family taken while armed and not given back.
  std::size_t Outstanding() const noexcept;

  // Adds a kNoted event for `address` to the log of the armed watch, if any
  // (from a finaliser, say), so that it shows in order among the others.
  static void Note(void const* address) noexcept;

  // Whether the replaced functions are the ones in use; a memory checker such
  // as valgrind may put its own in their place.
  static bool Works();
};

// While one lives, allocations are neither logged nor counted nor failed nor
// remembered: the test's own fixtures and checks inside an armed stretch.
class Unarmed {
 public:
  Unarmed() noexcept;
  Unarmed(Unarmed const&) = delete;
  Unarmed& operator=(Unarmed const&) = delete;
  ~Unarmed();

 private:
  bool was_paused;
};

}  // namespace quon_test

#endif  // QUON_TESTS_SUPPORT_ALLOCATION_WATCH_H
