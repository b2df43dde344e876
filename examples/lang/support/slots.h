// SPDX-License-Identifier: MIT
// `SlotTable`: a module's top-level names to their global slots, in the
// least memory that a lookup by interned pointer can have; a module of a
// million statements holds hundreds of thousands of them while it compiles.
#ifndef QN_SLOTS_H
#define QN_SLOTS_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "support/budget.h"

namespace qn {

// An open-addressing map from interned name to slot: keys and slots in two
// arrays (12 bytes a place), linear probing, at most three places in four
// taken. Its arrays are counted against the memory budget (a growth that
// would pass it throws `OverBudget`, changing nothing). Owned by value; not
// copyable.
class SlotTable {
 public:
  SlotTable() = default;
  ~SlotTable() { budget::Give(capacity_ * kPlace); }
  SlotTable(SlotTable const&) = delete;
  SlotTable& operator=(SlotTable const&) = delete;

  // Makes room for `count` names in all, so that adding them moves nothing.
  void Reserve(std::size_t count) {
    std::size_t places = 16;
    while (places / 4 * 3 < count) places *= 2;
    if (places > capacity_) Rehash(places);
  }

  // Adds `name` with `slot`; false, changing nothing, when it is there.
  bool Add(char const* name, std::uint32_t slot) {
    if ((size_ + 1) > capacity_ / 4 * 3) Rehash(capacity_ == 0 ? 16 : capacity_ * 2);
    std::size_t at = Place(name);
    if (keys_[at] == name) return false;
    keys_[at] = name;
    slots_[at] = slot;
    ++size_;
    return true;
  }

  // The slot of `name`, or null.
  std::uint32_t const* Find(char const* name) const {
    if (size_ == 0) return nullptr;
    std::size_t at = Place(name);
    return keys_[at] == name ? &slots_[at] : nullptr;
  }

 private:
  // Where `name` is, or the free place where it would go.
  std::size_t Place(char const* name) const {
    std::size_t const mask = capacity_ - 1;
    std::size_t at =
        static_cast<std::size_t>(
            (reinterpret_cast<std::uintptr_t>(name) >> 3) * 0x9E3779B97F4A7C15ull >> 20) &
        mask;
    while (keys_[at] != nullptr && keys_[at] != name) at = (at + 1) & mask;
    return at;
  }

  static constexpr std::size_t kPlace = sizeof(char const*) + sizeof(std::uint32_t);

  void Rehash(std::size_t places) {
    budget::Take(places * kPlace);
    std::unique_ptr<char const*[]> keys;
    std::unique_ptr<std::uint32_t[]> slots;
    try {
      keys.reset(new char const*[places]());
      slots.reset(new std::uint32_t[places]);
    } catch (...) {
      budget::Give(places * kPlace);
      throw;
    }
    budget::Give(capacity_ * kPlace);
    keys.swap(keys_);
    slots.swap(slots_);
    std::size_t const old = capacity_;
    capacity_ = places;
    for (std::size_t i = 0; i < old; ++i) {
      if (keys[i] == nullptr) continue;
      std::size_t at = Place(keys[i]);
      keys_[at] = keys[i];
      slots_[at] = slots[i];
    }
  }

  std::unique_ptr<char const*[]> keys_;
  std::unique_ptr<std::uint32_t[]> slots_;
  std::size_t capacity_ = 0;  // a power of two, or 0
  std::size_t size_ = 0;
};

}  // namespace qn

#endif  // QN_SLOTS_H
