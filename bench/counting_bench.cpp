// SPDX-License-Identifier: MIT
// Taking and giving back one reference: `Attach`/`Detach` on a counted object
// against a copy of a std::shared_ptr (atomic counts) and of an
// llvm::IntrusiveRefCntPtr (plain and thread-safe counts). Every pair works
// on the count in memory: the compiler may neither merge nor drop it.
#include <benchmark/benchmark.h>
#include <quon/object.h>

#include <cstdio>
#include <memory>

#include "ratios.h"

#if defined(QUON_HAVE_LLVM)
#include <llvm/ADT/IntrusiveRefCntPtr.h>
#endif

namespace {

class Counted : public Attachment {};

void BM_AttachDetach(benchmark::State& state) {
  Attachment const* object = new Counted;
  for (auto _ : state) {
    object->Attach();
    benchmark::DoNotOptimize(object);
    object->Detach();
    benchmark::ClobberMemory();
  }
  object->Detach();
}
BENCHMARK(BM_AttachDetach)->Apply(quon_bench::Compared);

void BM_SharedPtrCopy(benchmark::State& state) {
  auto const object = std::make_shared<int>(0);
  for (auto _ : state) {
    std::shared_ptr<int> copy(object);
    benchmark::DoNotOptimize(copy);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SharedPtrCopy)->Apply(quon_bench::Compared);

#if defined(QUON_HAVE_LLVM)
struct PlainCounted : llvm::RefCountedBase<PlainCounted> {};
struct SafeCounted : llvm::ThreadSafeRefCountedBase<SafeCounted> {};

template <class Object>
void BM_IntrusiveRefCntPtrCopy(benchmark::State& state) {
  llvm::IntrusiveRefCntPtr<Object> const object(new Object);
  for (auto _ : state) {
    llvm::IntrusiveRefCntPtr<Object> copy(object);
    benchmark::DoNotOptimize(copy);
    benchmark::ClobberMemory();
  }
}
BENCHMARK_TEMPLATE(BM_IntrusiveRefCntPtrCopy, PlainCounted)
    ->Name("BM_IntrusiveRefCntPtrCopy/RefCountedBase")
    ->Apply(quon_bench::Compared);
BENCHMARK_TEMPLATE(BM_IntrusiveRefCntPtrCopy, SafeCounted)
    ->Name("BM_IntrusiveRefCntPtrCopy/ThreadSafeRefCountedBase")
    ->Apply(quon_bench::Compared);
#endif

}  // namespace

int main(int argc, char** argv) {
  return quon_bench::Main(argc, argv, [](quon_bench::Collector const& times) {
    times.Compare("BM_AttachDetach", "BM_SharedPtrCopy");
#if defined(QUON_HAVE_LLVM)
    times.Compare("BM_AttachDetach", "BM_IntrusiveRefCntPtrCopy/RefCountedBase");
    times.Compare("BM_AttachDetach", "BM_IntrusiveRefCntPtrCopy/ThreadSafeRefCountedBase");
#else
    std::printf("  llvm::IntrusiveRefCntPtr: skipped, LLVM was not found\n");
#endif
  });
}
