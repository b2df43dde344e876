// SPDX-License-Identifier: MIT
// The allocation-failure sweep: runs a scenario again and again, making
// allocation 1, then 2, then 3 ... fail, until a run completes without
// reaching the failing allocation. Every run must let std::bad_alloc reach
// the caller, give back every block it took and leave the counts balanced.
#ifndef QUON_TESTS_RELIABILITY_SWEEP_H
#define QUON_TESTS_RELIABILITY_SWEEP_H

#include <quon/quon.h>

#include <cstddef>
#include <functional>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "support/allocation_watch.h"
#include "support/observe.h"

namespace quon_test {

// Whether a run in which an allocation failed may still complete: only for
// code with a sound fallback (a thread it could not start, a size it could
// not ask the system for), whose scenario then checks the full result.
enum class Fallbacks { kNone, kAllowed };

// Runs `scenario` with allocation n failing for n = 1, 2, ... until it
// completes, checking after each run that std::bad_alloc came out (or, with
// fallbacks allowed, that the run completed), that no block is left over
// and, through `balanced` (called unarmed), that the counts are as before.
// Returns the number of failure points exercised and prints it under `name`.
std::size_t Sweep(
    char const* name, std::function<void()> const& scenario,
    std::function<void()> const& balanced = [] {}, Fallbacks fallbacks = Fallbacks::kNone);

// Prints `object` as `stream << object` does. A stream records a failure of
// its own buffer in its state instead of raising it; that is turned back
// into std::bad_alloc here, so that the sweep sees every failure.
template <class T>
std::string PrintOf(T const& object) {
  std::ostringstream stream;
  stream << object;
  if (!stream) throw std::bad_alloc();
  return stream.str();
}

// A bound value that counts how many of its kind are alive.
class Counted : public Quon::Value {
 public:
  Counted() noexcept { ++alive; }
  ~Counted() override { --alive; }
  static int alive;
};

// Values made unarmed, each held once by the fixture.
class Values {
 public:
  explicit Values(int count);

  Counted const* operator[](std::size_t index) const { return values[index].get(); }
  std::size_t size() const { return values.size(); }

  // Checks that each value's count is 1 (the fixture's own) plus one per
  // binding of `environments` that holds it.
  void ExpectHeldBy(std::vector<Quon::Environment const*> const& environments) const;

 private:
  std::vector<Quon::Handle<Counted>> values;
};

}  // namespace quon_test

#endif  // QUON_TESTS_RELIABILITY_SWEEP_H
