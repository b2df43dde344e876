// SPDX-License-Identifier: MIT
// Releasing the items of containers one level at a time.
#include "values/release.h"

#include <cstddef>
#include <new>
#include <vector>

#include "object/shared.h"

namespace Quon {
namespace values {

namespace {

// The items put aside by the destructions that run inside an outer release:
// a few in place, the rest in a vector whose storage is given back when the
// outer release ends, so that nothing stays allocated between releases.
struct Pending {
  static constexpr std::size_t kInPlace = 64;

  void Destroy() {}  // a shared instance: never deleted

  bool Empty() const noexcept { return count == 0 && more.empty(); }
  Value const* Pop() noexcept {
    if (!more.empty()) {
      Value const* item = more.back();
      more.pop_back();
      return item;
    }
    return near[--count];
  }
  // Throws std::bad_alloc when there is no room.
  void Push(Value const* item) {
    if (count < kInPlace) {
      near[count++] = item;
    } else {
      more.push_back(item);
    }
  }

  Value const* near[kInPlace];
  std::size_t count = 0;
  std::vector<Value const*> more;
  bool draining = false;
};

}  // namespace

void Release(Value const* item) noexcept {
  // Never destroyed, so that values given back during the static destruction
  // of other objects still find it.
  static Shared<Pending> shared;
  Pending& pending = *shared.get();
  if (pending.draining) {
    try {
      pending.Push(item);
    } catch (std::bad_alloc const&) {
      item->Detach();  // no room to put it aside: given back here, a level deeper
    }
    return;
  }
  pending.draining = true;
  item->Detach();
  while (!pending.Empty()) pending.Pop()->Detach();
  std::vector<Value const*>().swap(pending.more);
  pending.draining = false;
}

}  // namespace values
}  // namespace Quon
