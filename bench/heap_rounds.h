// SPDX-License-Identifier: MIT
// The rounds of the heap benchmark. A round makes a new allocator, asks it
// for the given blocks in order, writes each block once in full as its user
// would, and releases everything. Every peer is asked for the heap's
// alignment of 4 bytes.
//
// The same rounds are compiled twice: into the benchmark program, which runs
// them as a host program would, and into a shared module
// (`heap_workload.cpp`, declared in `quon_heap_module` below), which runs
// them from a shared library, where a plug-in's calls come from.
#ifndef QUON_BENCH_HEAP_ROUNDS_H
#define QUON_BENCH_HEAP_ROUNDS_H

#include <benchmark/benchmark.h>
#include <quon/runtime.h>

#include <cstdlib>
#include <cstring>
#include <memory_resource>
#include <vector>

#if defined(QUON_HAVE_LLVM)
#include <llvm/Support/Allocator.h>
#endif

namespace quon_heap_rounds {

using Sizes = std::vector<unsigned int>;

// Every block is written once in full, as its user would.
inline void Use(void* block, unsigned int size) {
  std::memset(block, 1, size);
  benchmark::DoNotOptimize(block);
}

// An allocation interface of one virtual operation, as `Quon::Heap` is to its
// users.
class Allocator {
 public:
  virtual ~Allocator() = default;
  virtual void* Allocate(unsigned int size) = 0;
};

// Not an allocator: it carves the blocks, back to back at the heap's
// alignment, from one region that holds the whole workload and is kept from
// round to round, with no check of any kind. What is left is the virtual call
// and the writes to fresh memory, the floor under anything called through an
// interface (the heap included) however little its body does.
class Preallocated : public Allocator {
 public:
  explicit Preallocated(char* region) : next_(region) {}
  [[gnu::noinline]] void* Allocate(unsigned int size) override {
    char* const block = next_;
    next_ += (size + 3) & ~3u;
    return block;
  }

 private:
  char* next_;
};

// Out of line, so that the compiler cannot see the dynamic type at the call.
[[gnu::noinline]] inline Allocator* NewPreallocated(char* region) {
  return new Preallocated(region);
}

// The blocks asked of `allocator`, one virtual call each; it is deleted after.
inline void CallEach(Sizes const& sizes, Allocator* const allocator) {
  benchmark::DoNotOptimize(allocator);
  for (unsigned int size : sizes) Use(allocator->Allocate(size), size);
  delete allocator;
}

// The heap, called through `Quon::Heap*` as a plug-in calls it.
inline void QuonHeap(Sizes const& sizes, unsigned int pagesize) {
  auto const owner = Quon::Adopt(Quon::NewDefaultHeap(pagesize));
  Quon::Heap* const heap = owner.get();
  benchmark::DoNotOptimize(heap);
  for (unsigned int size : sizes) Use(heap->Allocate(size), size);
}

// `blocks` has room for a pointer per size.
inline void MallocFree(Sizes const& sizes, std::vector<void*>& blocks) {
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    blocks[i] = std::malloc(sizes[i]);
    Use(blocks[i], sizes[i]);
  }
  for (void* block : blocks) std::free(block);
}

// Through a `std::pmr::memory_resource*` whose dynamic type the compiler
// cannot see, as a plug-in handed a resource calls it: one virtual call per
// block, like the heap's.
inline void MonotonicBufferResource(Sizes const& sizes) {
  std::pmr::monotonic_buffer_resource pool;
  std::pmr::memory_resource* resource = &pool;
  benchmark::DoNotOptimize(resource);
  for (unsigned int size : sizes) Use(resource->allocate(size, 4), size);
}

// The same resource called directly: the compiler inlines its fast path.
inline void MonotonicBufferResourceInlined(Sizes const& sizes) {
  std::pmr::monotonic_buffer_resource pool;
  for (unsigned int size : sizes) Use(pool.allocate(size, 4), size);
}

#if defined(QUON_HAVE_LLVM)
inline void BumpPtrAllocator(Sizes const& sizes) {
  llvm::BumpPtrAllocator allocator;
  for (unsigned int size : sizes) Use(allocator.Allocate(size, llvm::Align(4)), size);
}

// The bump allocator behind one virtual call per block, as the heap is
// called: what the interface itself costs any allocator. Out of line, so that
// a compiler that guesses the dynamic type still makes one call per block.
class BumpBehindInterface : public Allocator {
 public:
  [[gnu::noinline]] void* Allocate(unsigned int size) override {
    return bump_.Allocate(size, llvm::Align(4));
  }

 private:
  llvm::BumpPtrAllocator bump_;
};

[[gnu::noinline]] inline Allocator* NewBumpBehindInterface() { return new BumpBehindInterface; }
#endif

}  // namespace quon_heap_rounds

// The rounds above as the shared module runs them, each loop inside the
// module. `NewPreallocated` makes the module's own carving allocator, for a
// program that calls into a shared library.
namespace quon_heap_module {

using quon_heap_rounds::Allocator;
using quon_heap_rounds::Sizes;

[[gnu::visibility("default")]] void QuonHeap(Sizes const& sizes, unsigned int pagesize);
[[gnu::visibility("default")]] void MallocFree(Sizes const& sizes, std::vector<void*>& blocks);
[[gnu::visibility("default")]] void MonotonicBufferResource(Sizes const& sizes);
[[gnu::visibility("default")]] void MonotonicBufferResourceInlined(Sizes const& sizes);
[[gnu::visibility("default")]] void VirtualCallOnly(Sizes const& sizes, char* region);
[[gnu::visibility("default")]] Allocator* NewPreallocated(char* region);
#if defined(QUON_HAVE_LLVM)
[[gnu::visibility("default")]] void BumpPtrAllocator(Sizes const& sizes);
[[gnu::visibility("default")]] void BumpPtrAllocatorVirtual(Sizes const& sizes);
#endif

}  // namespace quon_heap_module

#endif  // QUON_BENCH_HEAP_ROUNDS_H
