// SPDX-License-Identifier: MIT
// Taking and giving back one reference: `Attach`/`Detach` on a counted value
// and on a component (whose count sits in a virtual base, as on every
// service a plug-in holds) against a bare intrusive count (an increment, and
// a decrement that deletes at zero; for the component, the same count in a
// virtual base), a copy of a std::shared_ptr (atomic counts) and of an
// llvm::IntrusiveRefCntPtr (plain and thread-safe counts). Every pair works
// on the count in memory: the compiler may neither merge nor drop it. A pair
// takes about a nanosecond, so every case runs 15 repetitions and the
// fastest counts. Target: the pair at the cost of the bare count.
#include <benchmark/benchmark.h>
#include <quon/object.h>

#include <cstdint>
#include <cstdio>
#include <memory>

#include "ratios.h"

#if defined(QUON_HAVE_LLVM)
#include <llvm/ADT/IntrusiveRefCntPtr.h>
#endif

namespace {

class CountedValue : public Quon::Value {};
class CountedComponent : public Quon::Component {};

// Registers a counting case: more repetitions than the others, since one
// busy spell of the machine weighs more on a nanosecond.
void Counting(benchmark::internal::Benchmark* bench) {
  quon_bench::Compared(bench);
  bench->Repetitions(15);
}

// The least a counted object can do: a plain count and a virtual destructor.
class Bare {
 public:
  virtual ~Bare() = default;
  void Attach() const noexcept { ++count_; }
  void Detach() const noexcept {
    if (--count_ == 0) delete this;
  }

 private:
  mutable std::uint32_t count_ = 1;
};

// The same count in a virtual base, reached through the derived class as a
// component's count is: each call first finds the base through the vtable.
class BareInVirtualBase : public virtual Bare {};

template <class Object, class Held>
void BM_Pair(benchmark::State& state) {
  Held const* object = new Object;
  for (auto _ : state) {
    object->Attach();
    benchmark::DoNotOptimize(object);
    object->Detach();
    benchmark::ClobberMemory();
  }
  object->Detach();
}
BENCHMARK_TEMPLATE(BM_Pair, CountedValue, Quon::Value)
    ->Name("BM_AttachDetach/Value")
    ->Apply(Counting);
BENCHMARK_TEMPLATE(BM_Pair, CountedComponent, Quon::Component)
    ->Name("BM_AttachDetach/Component")
    ->Apply(Counting);
BENCHMARK_TEMPLATE(BM_Pair, Bare, Bare)->Name("BM_BareCount")->Apply(Counting);
BENCHMARK_TEMPLATE(BM_Pair, BareInVirtualBase, BareInVirtualBase)
    ->Name("BM_BareCount/VirtualBase")
    ->Apply(Counting);

void BM_SharedPtrCopy(benchmark::State& state) {
  auto const object = std::make_shared<int>(0);
  for (auto _ : state) {
    std::shared_ptr<int> copy(object);
    benchmark::DoNotOptimize(copy);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SharedPtrCopy)->Apply(Counting);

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
    ->Apply(Counting);
BENCHMARK_TEMPLATE(BM_IntrusiveRefCntPtrCopy, SafeCounted)
    ->Name("BM_IntrusiveRefCntPtrCopy/ThreadSafeRefCountedBase")
    ->Apply(Counting);
#endif

}  // namespace

int main(int argc, char** argv) {
  return quon_bench::Main(argc, argv, [](quon_bench::Collector const& times) {
    quon_bench::Family target("counting against a bare intrusive count");
    times.Compare(target, "BM_AttachDetach/Value", "BM_BareCount", 1.05);
    times.Compare(target, "BM_AttachDetach/Component", "BM_BareCount/VirtualBase", 1.05);
    target.PrintMean();

    quon_bench::Family others("counting against the smart pointers");
    for (char const* ours : {"BM_AttachDetach/Value", "BM_AttachDetach/Component"}) {
      times.Compare(others, ours, "BM_SharedPtrCopy");
#if defined(QUON_HAVE_LLVM)
      times.Compare(others, ours, "BM_IntrusiveRefCntPtrCopy/RefCountedBase");
      times.Compare(others, ours, "BM_IntrusiveRefCntPtrCopy/ThreadSafeRefCountedBase");
#else
      others.Skip("llvm::IntrusiveRefCntPtr", "LLVM was not found");
#endif
    }
    others.PrintMean();
  });
}
