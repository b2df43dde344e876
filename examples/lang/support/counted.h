// SPDX-License-Identifier: MIT
// Memory that a compilation holds, counted against the memory budget
// (budget.h) where it is taken from the system: `Counted<T>`, a standard
// allocator for the containers that grow with the module (one charge per
// growth, not per element). It throws `OverBudget`, counting nothing, when a
// block would pass the budget in force, and gives back what it took when
// the block goes. (Syntax trees count by block in their heap, scratch.h.)
//
//   CountedVector<Syntax*> statements;
#ifndef QN_COUNTED_H
#define QN_COUNTED_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "support/budget.h"

namespace qn {

template <class T>
class Counted {
 public:
  using value_type = T;

  Counted() noexcept = default;
  template <class U>
  Counted(Counted<U> const&) noexcept {}  // NOLINT: rebinding converts implicitly

  T* allocate(std::size_t count) {
    std::size_t const bytes = count * sizeof(T);
    budget::Take(bytes);
    try {
      return std::allocator<T>().allocate(count);
    } catch (...) {
      budget::Give(bytes);
      throw;
    }
  }
  void deallocate(T* block, std::size_t count) noexcept {
    std::allocator<T>().deallocate(block, count);
    budget::Give(count * sizeof(T));
  }

  template <class U>
  bool operator==(Counted<U> const&) const noexcept {
    return true;
  }
  template <class U>
  bool operator!=(Counted<U> const&) const noexcept {
    return false;
  }
};

// A vector whose growth is counted, and a string likewise.
template <class T>
using CountedVector = std::vector<T, Counted<T>>;
using CountedString = std::basic_string<char, std::char_traits<char>, Counted<char>>;

}  // namespace qn

#endif  // QN_COUNTED_H
