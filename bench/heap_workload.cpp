// SPDX-License-Identifier: MIT
// The shared module of the heap benchmark: the rounds of `heap_rounds.h`, run
// from inside a shared library as a plug-in runs its work. Everything but
// these functions is private to the module.
#include "heap_rounds.h"

namespace quon_heap_module {

void QuonHeap(Sizes const& sizes, unsigned int pagesize) {
  quon_heap_rounds::QuonHeap(sizes, pagesize);
}

void MallocFree(Sizes const& sizes, std::vector<void*>& blocks) {
  quon_heap_rounds::MallocFree(sizes, blocks);
}

void MonotonicBufferResource(Sizes const& sizes) {
  quon_heap_rounds::MonotonicBufferResource(sizes);
}

void MonotonicBufferResourceInlined(Sizes const& sizes) {
  quon_heap_rounds::MonotonicBufferResourceInlined(sizes);
}

void VirtualCallOnly(Sizes const& sizes, char* region) {
  quon_heap_rounds::CallEach(sizes, quon_heap_rounds::NewPreallocated(region));
}

Allocator* NewPreallocated(char* region) { return quon_heap_rounds::NewPreallocated(region); }

#if defined(QUON_HAVE_LLVM)
void BumpPtrAllocator(Sizes const& sizes) { quon_heap_rounds::BumpPtrAllocator(sizes); }

void BumpPtrAllocatorVirtual(Sizes const& sizes) {
  quon_heap_rounds::CallEach(sizes, quon_heap_rounds::NewBumpBehindInterface());
}
#endif

}  // namespace quon_heap_module
