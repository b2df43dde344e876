// SPDX-License-Identifier: MIT
#include "quon/diagnostics.h"

namespace Quon {

// Takes over only the right side's extent; whatever else the left tag holds stays.
Tag& Tag::operator+=(Tag const& right) noexcept {
  extent = right.extent;
  return *this;
}

Tag operator+(Tag const& left, Tag const& right) noexcept {
  Tag result(left);
  result += right;
  return result;
}

}  // namespace Quon
