// SPDX-License-Identifier: MIT
// What a compile may hold: the bytes of the values it builds and of its own
// work, counted against the interpreter's memory budget.
#ifndef QUON_JSON_VALUES_ACCOUNT_H
#define QUON_JSON_VALUES_ACCOUNT_H

#include <cstddef>
#include <new>

namespace json {

// Thrown when a compile would pass its budget. A `std::bad_alloc`, so that
// code written to survive running out of memory survives this too.
struct OverBudget : std::bad_alloc {
  char const* what() const noexcept override { return "the JSON memory budget is exceeded"; }
};

// The bytes one compile holds, against `budget`. One per compile.
class Account {
 public:
  explicit Account(std::size_t budget) noexcept : left_(budget) {}

  // Counts `bytes` more; throws `OverBudget`, counting nothing, when that
  // passes the budget.
  void Take(std::size_t bytes) {
    if (bytes > left_) throw OverBudget();
    left_ -= bytes;
  }

 private:
  std::size_t left_;
};

}  // namespace json

#endif  // QUON_JSON_VALUES_ACCOUNT_H
