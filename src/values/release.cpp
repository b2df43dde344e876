// SPDX-License-Identifier: MIT
// The items of nested containers, given back in one loop.
#include "values/release.h"

namespace Quon {

namespace {

// The queue of the release in progress on this thread, if any.
thread_local std::vector<Value const*>* pending = nullptr;

}  // namespace

void ReleaseItems(std::vector<Value const*>& items) noexcept {
  if (pending) {
    for (Value const* item : items) {
      if (!item) continue;
      try {
        pending->push_back(item);
      } catch (...) {
        item->Detach();  // no memory to hand it on: give it back here
      }
    }
    items.clear();
    return;
  }
  std::vector<Value const*> queue;
  queue.swap(items);  // the outermost container's own storage is the queue
  pending = &queue;
  while (!queue.empty()) {
    Value const* item = queue.back();
    queue.pop_back();
    if (item) item->Detach();
  }
  pending = nullptr;
}

}  // namespace Quon
