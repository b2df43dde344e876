// Watches the global allocation functions of the whole test program, so that
// a test can see which blocks an operation takes and gives back, in which
// order, and make one chosen allocation fail.
#ifndef QUON_TESTS_MODULES_ALLOCATION_PROBE_H
#define QUON_TESTS_MODULES_ALLOCATION_PROBE_H

#include <cstddef>
#include <vector>

namespace quon_test {

// While a probe is recording, every global operator new and operator delete
// of the process is logged. One probe at a time; single-threaded use only.
//
//   quon_test::AllocationProbe probe(/*fail_at=*/2);  // the 2nd one throws
//   ...
//   quon_test::Allocations seen = probe.Stop();
struct Allocations {
  struct Block {
    void const* address;
    std::size_t size;
  };
  std::vector<Block> taken;        // successful allocations, in order
  std::vector<void const*> freed;  // non-null deallocations, in order
};

class AllocationProbe {
 public:
  // Starts recording. When `fail_at` is not 0, the allocation with that
  // number (1 for the next one) throws std::bad_alloc instead.
  explicit AllocationProbe(std::size_t fail_at = 0) noexcept;
  AllocationProbe(AllocationProbe const&) = delete;
  AllocationProbe& operator=(AllocationProbe const&) = delete;
  ~AllocationProbe();

  // Stops recording and returns what was seen since the start.
  Allocations Stop();

  // Whether the replaced allocation functions are the ones in use; a memory
  // checker such as valgrind puts its own in their place.
  static bool Works();
};

}  // namespace quon_test

#endif  // QUON_TESTS_MODULES_ALLOCATION_PROBE_H
