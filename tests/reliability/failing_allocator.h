// A counting, failing allocator for the whole test program: it replaces the
// global operator new and operator delete and, outside AddressSanitizer
// builds (whose runtime owns them), malloc, calloc, realloc and free. While a
// sweep step is armed it counts every allocation, makes the chosen one fail
// (operator new throws std::bad_alloc, malloc returns null) and remembers
// every block taken and not yet given back.
#ifndef QUON_TESTS_RELIABILITY_FAILING_ALLOCATOR_H
#define QUON_TESTS_RELIABILITY_FAILING_ALLOCATOR_H

#include <cstddef>

namespace quon_test {

// Whether malloc and friends are watched too (false under AddressSanitizer,
// where only operator new is).
bool WatchesMalloc() noexcept;

// One armed stretch of the program. Single-threaded use only; one at a time.
//
//   quon_test::FailingAllocations armed(3);  // the 3rd allocation fails
//   RunScenario();
//   armed.Stop();
//   bool failed = armed.Fired();  std::size_t kept = armed.Outstanding();
class FailingAllocations {
 public:
  // Starts counting; allocation number `fail_at` (1 for the next one) fails,
  // none when it is 0.
  explicit FailingAllocations(std::size_t fail_at) noexcept;
  FailingAllocations(FailingAllocations const&) = delete;
  FailingAllocations& operator=(FailingAllocations const&) = delete;
  ~FailingAllocations();

  // Stops counting and failing; what was seen stays readable.
  void Stop() noexcept;

  // Whether the chosen allocation was reached (and so failed).
  bool Fired() const noexcept;
  // Allocations attempted while armed.
  std::size_t Attempts() const noexcept;
  // Blocks taken while armed and not given back.
  std::size_t Outstanding() const noexcept;
};

// While one lives, allocations are neither counted nor failed nor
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

#endif  // QUON_TESTS_RELIABILITY_FAILING_ALLOCATOR_H
