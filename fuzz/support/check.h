// SPDX-License-Identifier: MIT
// Checks shared by the fuzz targets. A failed check prints what differed and
// aborts, which libFuzzer reports as a crash together with the input.
#ifndef QUON_FUZZ_SUPPORT_CHECK_H
#define QUON_FUZZ_SUPPORT_CHECK_H

#include <cstdio>
#include <cstdlib>
#include <string>

namespace quon_fuzz {

// Aborts with `what` unless `condition` holds.
inline void Require(bool condition, char const* what) {
  if (condition) return;
  std::fprintf(stderr, "mismatch with the model: %s\n", what);
  std::abort();
}

// Aborts unless the two texts are equal, printing both.
inline void RequireEqual(std::string const& actual, std::string const& expected, char const* what) {
  if (actual == expected) return;
  std::fprintf(stderr, "mismatch with the model: %s\n  actual:   [%s]\n  expected: [%s]\n", what,
               actual.c_str(), expected.c_str());
  std::abort();
}

// The count of a counted object, seen the way a holder sees it.
template <class Counted>
unsigned int CountOf(Counted const* object) {
  object->Attach();
  return object->Detach();
}

}  // namespace quon_fuzz

#endif  // QUON_FUZZ_SUPPORT_CHECK_H
