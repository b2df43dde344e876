// SPDX-License-Identifier: MIT
// Memory that a compilation holds, counted against the memory budget
// (budget.h) where it is taken from the system: `Counted<T>`, a standard
// allocator for the containers that grow with the module (one charge per
// growth, not per element), and `CountedResource`, the upstream of the
// memory resources that syntax trees are carved from (one charge per block).
// Both throw `OverBudget`, counting nothing, when a block would pass the
// budget in force, and give back what they took when the block goes.
//
//   std::vector<Syntax*, Counted<Syntax*>> statements;
//   std::pmr::monotonic_buffer_resource blocks(CountedResource::Instance());
#ifndef QN_COUNTED_H
#define QN_COUNTED_H

#include <cstddef>
#include <memory>
#include <memory_resource>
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

// Blocks from the system's allocator, counted. One shared object, which
// holds no state of its own.
class CountedResource final : public std::pmr::memory_resource {
 public:
  static CountedResource& Instance();

 private:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override;
  void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override;
  bool do_is_equal(std::pmr::memory_resource const& other) const noexcept override {
    return this == &other;
  }
};

}  // namespace qn

#endif  // QN_COUNTED_H
