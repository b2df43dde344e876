// SPDX-License-Identifier: MIT
// The page heap against the allocators a plug-in would pick instead: one
// million mixed small blocks (8 to 64 bytes), each written once in full as
// its user would, then everything released at once; every round starts a new
// allocator (the rounds are in heap_rounds.h). The heap is called through
// `Quon::Heap*`, with the default page of 4096 bytes and with pages of 64 KiB;
// every peer is asked for the heap's alignment of 4 bytes.
//
// Where the calls come from: a plug-in is a shared library, so the compared
// cases run every round, heap and peers alike, from inside a shared module
// (heap_workload.cpp) that the program links. The same rounds run from the
// program itself as well (`FromProgram`), as a host program calling the heap
// would: on some processors a call between the program and a shared library,
// which the loader maps far apart, costs more than one within either, and
// `BM_FromProgram_VirtualCallIntoModule` (the carving-only allocator of the
// module called from the program) shows what that costs alone.
//
// Targets (Quon time / peer time): at most 1.0 against
// std::pmr::monotonic_buffer_resource called through its interface, at both
// page sizes; at most 1.2 against llvm::BumpPtrAllocator called inline, with
// pages of 64 KiB, the size for a heap that serves a million small blocks. The
// bump allocator behind one virtual call per block, and a virtual call that
// only carves from a ready region, show what the call alone costs.
//
// With the default 4 KiB page the heap takes a page from malloc, and gives it
// back with free, for about every 110 blocks of this workload. Those pairs
// cost about 3% of the round, the new page's branch and records about 2% more,
// and the virtual call alone costs 13% to 16% over the inline allocator. At
// that size a heap that takes every page with its own malloc sits at about
// 1.2 however little its own path does, so that ratio is shown without a
// target, and the quotient of the two page sizes shows what the pages cost.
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
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "heap_rounds.h"
#include "ratios.h"

namespace {

namespace rounds = quon_heap_rounds;
namespace module = quon_heap_module;

constexpr int kBlocks = 1000000;

// The same sizes for every allocator, in the same order.
rounds::Sizes const& Sizes() {
  static rounds::Sizes const sizes = [] {
    rounds::Sizes made(kBlocks);
    std::mt19937 random(2024);
    std::uniform_int_distribution<unsigned int> size(8, 64);
    for (unsigned int& s : made) s = size(random);
    return made;
  }();
  return sizes;
}

// Room for every block of one round, for the carving-only allocator.
char* Region() {
  static std::vector<char> region(std::size_t{kBlocks} * 64);
  return region.data();
}

// The page faults of the process so far.
long Faults() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Registers the case `name`, which runs `round` once per iteration and
// reports the blocks and the page faults per iteration.
template <class Round>
void Register(std::string const& name, Round round) {
  benchmark::RegisterBenchmark(name.c_str(),
                               [round](benchmark::State& state) {
                                 long const faults = Faults();
                                 for (auto _ : state) round();
                                 state.counters["faults"] =
                                     benchmark::Counter(static_cast<double>(Faults() - faults),
                                                        benchmark::Counter::kAvgIterations);
                                 state.SetItemsProcessed(state.iterations() * kBlocks);
                               })
      ->Unit(benchmark::kMillisecond)
      ->Apply(quon_bench::Compared);
}

constexpr unsigned int kPageSizes[] = {4096, 65536};

void RegisterCases() {
  rounds::Sizes const& sizes = Sizes();
  static std::vector<void*> blocks(kBlocks);
  char* const region = Region();
  // From the shared module, as a plug-in calls.
  for (unsigned int pagesize : kPageSizes) {
    Register("BM_QuonHeap/" + std::to_string(pagesize),
             [&sizes, pagesize] { module::QuonHeap(sizes, pagesize); });
  }
  Register("BM_MallocFree", [&sizes] { module::MallocFree(sizes, blocks); });
  Register("BM_MonotonicBufferResource", [&sizes] { module::MonotonicBufferResource(sizes); });
  Register("BM_MonotonicBufferResourceInlined",
           [&sizes] { module::MonotonicBufferResourceInlined(sizes); });
  Register("BM_VirtualCallOnly", [&sizes, region] { module::VirtualCallOnly(sizes, region); });
#if defined(QUON_HAVE_LLVM)
  Register("BM_BumpPtrAllocator", [&sizes] { module::BumpPtrAllocator(sizes); });
  Register("BM_BumpPtrAllocatorVirtual", [&sizes] { module::BumpPtrAllocatorVirtual(sizes); });
#endif
  // From the program, as a host calls.
  for (unsigned int pagesize : kPageSizes) {
    Register("BM_FromProgram_QuonHeap/" + std::to_string(pagesize),
             [&sizes, pagesize] { rounds::QuonHeap(sizes, pagesize); });
  }
  Register("BM_FromProgram_MonotonicBufferResource",
           [&sizes] { rounds::MonotonicBufferResource(sizes); });
  Register("BM_FromProgram_VirtualCallOnly",
           [&sizes, region] { rounds::CallEach(sizes, rounds::NewPreallocated(region)); });
  Register("BM_FromProgram_VirtualCallIntoModule",
           [&sizes, region] { rounds::CallEach(sizes, module::NewPreallocated(region)); });
#if defined(QUON_HAVE_LLVM)
  Register("BM_FromProgram_BumpPtrAllocator", [&sizes] { rounds::BumpPtrAllocator(sizes); });
#endif
}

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

// Prints the quotient of the times of two cases, when both ran.
void PrintQuotient(quon_bench::Collector const& times, char const* top, char const* bottom,
                   char const* meaning) {
  double const above = times.Seconds(top);
  double const below = times.Seconds(bottom);
  if (above > 0 && below > 0) {
    std::printf("  %6.3f  %s / %s (%s)\n", above / below, top, bottom, meaning);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (TakeFlag(argc, argv, "--default_malloc")) {
    std::printf("glibc's malloc settings left as they are: the figures include page faults\n");
  } else {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 25);
  }
  RegisterCases();
  return quon_bench::Main(argc, argv, [](quon_bench::Collector const& times) {
    quon_bench::Family heap("page heap, fresh heap per round");
    for (unsigned int pagesize : kPageSizes) {
      std::string const ours = "BM_QuonHeap/" + std::to_string(pagesize);
#if defined(QUON_HAVE_LLVM)
      times.Compare(heap, ours, "BM_BumpPtrAllocator", pagesize == 65536 ? 1.2 : 0);
      times.Compare(heap, ours, "BM_BumpPtrAllocatorVirtual");
#else
      heap.Skip(ours + " / llvm::BumpPtrAllocator", "LLVM was not found");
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
    PrintQuotient(times, "BM_VirtualCallOnly", "BM_BumpPtrAllocator", "the call alone");
#endif
    PrintQuotient(times, "BM_QuonHeap/4096", "BM_QuonHeap/65536",
                  "a malloc and a free for about every 110 blocks instead of 1,800");

    // Not a target: the same rounds run from the program, as a host calls the
    // heap; the floor is the carving-only allocator of the shared module.
    quon_bench::Family host("page heap called from the program");
    for (char const* ours : {"BM_FromProgram_QuonHeap/4096", "BM_FromProgram_QuonHeap/65536"}) {
#if defined(QUON_HAVE_LLVM)
      times.Compare(host, ours, "BM_FromProgram_BumpPtrAllocator");
#endif
      times.Compare(host, ours, "BM_FromProgram_MonotonicBufferResource");
      times.Compare(host, ours, "BM_FromProgram_VirtualCallIntoModule");
    }
    host.PrintMean();
    PrintQuotient(times, "BM_FromProgram_VirtualCallIntoModule", "BM_FromProgram_VirtualCallOnly",
                  "a call into a shared library, over one within the program");
  });
}
