// SPDX-License-Identifier: MIT
// `Literals`: the values of a module's number and string literals while it
// compiles, one object per distinct value, so that literal nodes borrow
// them and equal literals share one constant.
#ifndef QN_LITERALS_H
#define QN_LITERALS_H

#include <quon/quon.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "support/counted.h"
#include "values/values.h"

namespace qn {

// Owned by the compilation; holds one reference on each value until it is
// cleared or goes. Its tables are counted against the memory budget, and so
// is every string (values.h).
class Literals {
 public:
  // The value of the literal; throws what making it or recording it throws,
  // with nothing recorded.
  Object const* Number(double value);
  Object const* Text(std::string_view bytes);
  // Gives back every value (the constants keep those the code uses).
  void Clear() noexcept;
  // Gives back the numbers only, once they are more than `most`: when no
  // syntax tree borrows them (the constants hold numbers by value). Numbers
  // that come again soon are made once while they are kept.
  void ClearNumbersPast(std::size_t most) noexcept {
    if (numbers_.size() > most) numbers_.clear();
  }

 private:
  template <class Key>
  using Table =
      std::unordered_map<Key, Quon::Handle<Object const>, std::hash<Key>, std::equal_to<Key>,
                         Counted<std::pair<Key const, Quon::Handle<Object const>>>>;
  Table<std::uint64_t> numbers_;   // by bit pattern
  Table<std::string_view> texts_;  // by the bytes of the value itself
};

}  // namespace qn

#endif  // QN_LITERALS_H
