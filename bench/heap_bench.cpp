// SPDX-License-Identifier: MIT
// The page heap against the allocators a plug-in would pick instead: one
// million mixed small blocks (8 to 64 bytes), each written once in full as
// its user would, then everything released at once; every round starts a new
// allocator. The heap is called through `Quon::Heap*`, as a plug-in calls
// it, with the default page of 4096 bytes and with pages of 64 KiB; every
// peer is asked for the heap's alignment of 4 bytes.
// Targets (Quon time / peer time): at most 1.2 against llvm::BumpPtrAllocator
// called inline, at most 1.0 against std::pmr::monotonic_buffer_resource
// called through its interface. The bump allocator behind one virtual call
// per block, and a virtual call that only carves from a ready region, show
// what the call alone costs.
//
// Every allocator here gets its memory from malloc and gives it back. With
// glibc's default settings, memory freed in small chunks is handed back to
// the kernel at once and faulted in again on the next round, so the figures
// would mostly time page faults, and differ with how each peer's chunk sizes
// happen to steer glibc's adaptive thresholds. The program therefore keeps
// freed memory in the process for every allocator alike (M_TRIM_THRESHOLD,
// M_MMAP_THRESHOLD); `--default_malloc` leaves glibc's settings alone. The
// `faults` column gives the page faults per iteration.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <quon/runtime.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory_resource>
#include <random>
#include <string>
#include <vector>

#include "ratios.h"

#if defined(QUON_HAVE_LLVM)
#include <llvm/Support/Allocator.h>
#endif

namespace {

constexpr int kBlocks = 1000000;

// The same sizes for every allocator, in the same order.
std::vector<unsigned int> const& Sizes() {
  static std::vector<unsigned int> const sizes = [] {
    std::vector<unsigned int> made(kBlocks);
    std::mt19937 random(2024);
    std::uniform_int_distribution<unsigned int> size(8, 64);
    for (unsigned int& s : made) s = size(random);
    return made;
  }();
  return sizes;
}

// Every block is written once in full, as its user would.
inline void Use(void* block, unsigned int size) {
  std::memset(block, 1, size);
  benchmark::DoNotOptimize(block);
}

// The page faults of the process so far.
long Faults() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Started before a benchmark's loop; reports the blocks and the page faults
// per iteration after it.
class Tally {
 public:
  Tally() : faults_(Faults()) {}
  void Report(benchmark::State& state) const {
    state.counters["faults"] = benchmark::Counter(static_cast<double>(Faults() - faults_),
                                                  benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * kBlocks);
  }

 private:
  long faults_;
};

void BM_QuonHeap(benchmark::State& state) {
  std::vector<unsigned int> const& sizes = Sizes();
  unsigned int const pagesize = static_cast<unsigned int>(state.range(0));
  Tally const tally;
  for (auto _ : state) {
    auto const heap = Quon::Adopt(Quon::NewDefaultHeap(pagesize));
    benchmark::DoNotOptimize(heap.get());
    for (unsigned int size : sizes) Use(heap->Allocate(size), size);
  }
  tally.Report(state);
}
BENCHMARK(BM_QuonHeap)
    ->Arg(4096)
    ->Arg(65536)
    ->Unit(benchmark::kMillisecond)
    ->Apply(quon_bench::Compared);

void BM_MallocFree(benchmark::State& state) {
  std::vector<unsigned int> const& sizes = Sizes();
  std::vector<void*> blocks(kBlocks);
  Tally const tally;
  for (auto _ : state) {
    for (int i = 0; i < kBlocks; ++i) {
      blocks[i] = std::malloc(sizes[i]);
      Use(blocks[i], sizes[i]);
    }
    for (void* block : blocks) std::free(block);
  }
  tally.Report(state);
}
BENCHMARK(BM_MallocFree)->Unit(benchmark::kMillisecond)->Apply(quon_bench::Compared);

// Through a `std::pmr::memory_resource*` whose dynamic type the compiler
// cannot see, as a plug-in handed a resource calls it: one virtual call per
// block, like the heap's.
void BM_MonotonicBufferResource(benchmark::State& state) {
  std::vector<unsigned int> const& sizes = Sizes();
  Tally const tally;
  for (auto _ : state) {
    std::pmr::monotonic_buffer_resource pool;
    std::pmr::memory_resource* resource = &pool;
    benchmark::DoNotOptimize(resource);
    for (unsigned int size : sizes) Use(resource->allocate(size, 4), size);
  }
  tally.Report(state);
}
BENCHMARK(BM_MonotonicBufferResource)->Unit(benchmark::kMillisecond)->Apply(quon_bench::Compared);

// The same resource called directly: the compiler inlines its fast path.
void BM_MonotonicBufferResourceInlined(benchmark::State& state) {
  std::vector<unsigned int> const& sizes = Sizes();
  Tally const tally;
  for (auto _ : state) {
    std::pmr::monotonic_buffer_resource pool;
    for (unsigned int size : sizes) Use(pool.allocate(size, 4), size);
  }
  tally.Report(state);
}
BENCHMARK(BM_MonotonicBufferResourceInlined)
    ->Unit(benchmark::kMillisecond)
    ->Apply(quon_bench::Compared);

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

// Room for every block of one round.
char* Region() {
  static std::vector<char> region(std::size_t{kBlocks} * 64);
  return region.data();
}

[[gnu::noinline]] Allocator* NewPreallocated() { return new Preallocated(Region()); }

void BM_VirtualCallOnly(benchmark::State& state) {
  std::vector<unsigned int> const& sizes = Sizes();
  Tally const tally;
  for (auto _ : state) {
    Allocator* const allocator = NewPreallocated();
    benchmark::DoNotOptimize(allocator);
    for (unsigned int size : sizes) Use(allocator->Allocate(size), size);
    delete allocator;
  }
  tally.Report(state);
}
BENCHMARK(BM_VirtualCallOnly)->Unit(benchmark::kMillisecond)->Apply(quon_bench::Compared);

#if defined(QUON_HAVE_LLVM)
void BM_BumpPtrAllocator(benchmark::State& state) {
  std::vector<unsigned int> const& sizes = Sizes();
  Tally const tally;
  for (auto _ : state) {
    llvm::BumpPtrAllocator allocator;
    for (unsigned int size : sizes) Use(allocator.Allocate(size, llvm::Align(4)), size);
  }
  tally.Report(state);
}
BENCHMARK(BM_BumpPtrAllocator)->Unit(benchmark::kMillisecond)->Apply(quon_bench::Compared);

// The same allocator behind one virtual call per block, as the heap is
// called: what the interface itself costs any allocator.
// Out of line, so that a compiler that guesses the dynamic type still makes
// one call per block.
class BumpBehindInterface : public Allocator {
 public:
  [[gnu::noinline]] void* Allocate(unsigned int size) override {
    return bump_.Allocate(size, llvm::Align(4));
  }

 private:
  llvm::BumpPtrAllocator bump_;
};

[[gnu::noinline]] Allocator* NewBump() { return new BumpBehindInterface; }

void BM_BumpPtrAllocatorVirtual(benchmark::State& state) {
  std::vector<unsigned int> const& sizes = Sizes();
  Tally const tally;
  for (auto _ : state) {
    Allocator* const allocator = NewBump();
    benchmark::DoNotOptimize(allocator);
    for (unsigned int size : sizes) Use(allocator->Allocate(size), size);
    delete allocator;
  }
  tally.Report(state);
}
BENCHMARK(BM_BumpPtrAllocatorVirtual)->Unit(benchmark::kMillisecond)->Apply(quon_bench::Compared);
#endif

// Removes `flag` from the arguments; true when it was there.
bool TakeFlag(int& argc, char** argv, char const* flag) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], flag) != 0) continue;
    for (int j = i; j + 1 <= argc; ++j) argv[j] = argv[j + 1];
    --argc;
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (TakeFlag(argc, argv, "--default_malloc")) {
    std::printf("glibc's malloc settings left as they are: the figures include page faults\n");
  } else {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 25);
  }
  return quon_bench::Main(argc, argv, [](quon_bench::Collector const& times) {
    quon_bench::Family heap("page heap, fresh heap per round");
    for (char const* ours : {"BM_QuonHeap/4096", "BM_QuonHeap/65536"}) {
#if defined(QUON_HAVE_LLVM)
      times.Compare(heap, ours, "BM_BumpPtrAllocator", 1.2);
      times.Compare(heap, ours, "BM_BumpPtrAllocatorVirtual");
#else
      heap.Skip(std::string(ours) + " / llvm::BumpPtrAllocator", "LLVM was not found");
#endif
      times.Compare(heap, ours, "BM_MonotonicBufferResource", 1.0);
      times.Compare(heap, ours, "BM_MonotonicBufferResourceInlined");
      times.Compare(heap, ours, "BM_MallocFree");
    }
    heap.PrintMean();

    // Not a target: the heap against the call alone, and the call alone
    // against the inline bump allocator, the least that anything called once
    // per block through an interface can cost on this workload.
    quon_bench::Family floor(
        "page heap against a virtual call that only carves from a ready region");
    for (char const* ours : {"BM_QuonHeap/4096", "BM_QuonHeap/65536"}) {
      times.Compare(floor, ours, "BM_VirtualCallOnly");
    }
    floor.PrintMean();
#if defined(QUON_HAVE_LLVM)
    double const call = times.Seconds("BM_VirtualCallOnly");
    double const bump = times.Seconds("BM_BumpPtrAllocator");
    if (call > 0 && bump > 0) {
      std::printf("  %6.3f  BM_VirtualCallOnly / BM_BumpPtrAllocator (the call alone)\n",
                  call / bump);
    }
#endif
  });
}
