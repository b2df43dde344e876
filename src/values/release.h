// SPDX-License-Identifier: MIT
// How lists and records give back their references on their items without
// recursing once per level of nesting. Internal to the library.
#ifndef QUON_SRC_VALUES_RELEASE_H
#define QUON_SRC_VALUES_RELEASE_H

#include "quon/object.h"

namespace Quon {
namespace values {

// Gives back one reference on `item` (not null). When `item` is destroyed by
// it, and that destruction releases items of its own through this function,
// those are put aside and detached one after another once `item` is gone,
// so destroying a list of lists of lists uses the same native stack at any
// depth. Every item put aside is detached before the outermost call returns.
// Like the rest of the library, used by one thread at a time.
//
//   List::~List() { for (Value const* item : items) if (item) values::Release(item); }
void Release(Value const* item) noexcept;

}  // namespace values
}  // namespace Quon

#endif  // QUON_SRC_VALUES_RELEASE_H
