// SPDX-License-Identifier: MIT
// Closures: their blocks and what they hold.
#include "values/closure.h"

namespace qn {

// Takes the size of a closure, object and captured cells together, from the account before
// allocating, and returns it if that fails; `Destroy` releases the captures, then the block, then
// that same size.
void* Closure::Allocate(std::uint32_t count) {
  budget::Account& account = budget::Current();
  account.Take(Size(count));
  try {
    return ::operator new(Size(count));
  } catch (...) {
    account.Give(Size(count));
    throw;
  }
}

void Closure::Destroy() {
  budget::Account& account = account_;
  // Worked out now, since `count_` is gone once the destructor has run.
  std::size_t const size = Size(count_);
  for (std::uint32_t i = 0; i < count_; ++i) Release(cells()[i]);
  this->~Closure();
  ::operator delete(static_cast<void*>(this));
  account.Give(size);
  account.Detach();
}

}  // namespace qn
