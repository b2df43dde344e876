// SPDX-License-Identifier: MIT
// Reads the virtual-table slot of a virtual member function, so that tests
// can pin the order in which a class declares its virtual operations.
#ifndef QUON_TESTS_SUPPORT_SLOTS_H
#define QUON_TESTS_SUPPORT_SLOTS_H

#include <cstdint>
#include <cstring>
#include <vector>

namespace quon_test {

// On the Itanium C++ ABI a pointer to a virtual member function holds one
// plus the byte offset of its slot in the virtual table of its class. Returns
// the slot index, or -1 for a non-virtual function.
template <class Member>
long SlotOf(Member member) {
  static_assert(sizeof(Member) == 2 * sizeof(std::uintptr_t),
                "expects the Itanium member-function-pointer layout");
  std::uintptr_t words[2];
  std::memcpy(words, &member, sizeof words);
  if ((words[0] & 1) == 0) return -1;
  return static_cast<long>((words[0] - 1) / sizeof(void*));
}

// True when `slots` are consecutive ascending slot numbers.
inline bool Consecutive(std::vector<long> const& slots) {
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (slots[i] < 0) return false;
    if (i > 0 && slots[i] != slots[i - 1] + 1) return false;
  }
  return true;
}

}  // namespace quon_test

#endif  // QUON_TESTS_SUPPORT_SLOTS_H
