// SPDX-License-Identifier: MIT
// The counted upstream of syntax trees' blocks.
#include "support/counted.h"

namespace qn {

CountedResource& CountedResource::Instance() {
  // It holds nothing, so it may go when the plug-in is unloaded.
  static CountedResource instance;
  return instance;
}

void* CountedResource::do_allocate(std::size_t bytes, std::size_t alignment) {
  budget::Take(bytes);
  try {
    return std::pmr::new_delete_resource()->allocate(bytes, alignment);
  } catch (...) {
    budget::Give(bytes);
    throw;
  }
}

void CountedResource::do_deallocate(void* block, std::size_t bytes, std::size_t alignment) {
  std::pmr::new_delete_resource()->deallocate(block, bytes, alignment);
  budget::Give(bytes);
}

}  // namespace qn
