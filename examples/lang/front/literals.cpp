// SPDX-License-Identifier: MIT
// The literal values of a compilation.
#include "front/literals.h"

#include <cstring>

namespace qn {

Object const* Literals::Number(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  auto [entry, added] = numbers_.try_emplace(bits, nullptr);
  if (added) {
    try {
      entry->second = Quon::Adopt(new NumberObject(value));
    } catch (...) {
      numbers_.erase(entry);
      throw;
    }
  }
  return entry->second.get();
}

Object const* Literals::Text(std::string_view bytes) {
  if (auto found = texts_.find(bytes); found != texts_.end()) return found->second.get();
  auto made = Quon::Adopt<Object const>(TextObject::Make(bytes));
  // The key is the value's own bytes, which live as long as the entry.
  std::string_view const key = static_cast<TextObject const&>(*made).view();
  return texts_.emplace(key, std::move(made)).first->second.get();
}

void Literals::Clear() noexcept {
  numbers_.clear();
  texts_.clear();
}

}  // namespace qn
