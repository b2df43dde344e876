// SPDX-License-Identifier: MIT
#include <cstddef>
#include <limits>
#include <new>

#include "object/shared.h"
#include "quon/modules.h"

namespace Quon {

Phase::~Phase() = default;

Phase* NewDefaultPhase() {
  // Hands every item on unchanged. Built on first use and never destroyed:
  // its own reference is never given back, and a surplus Detach leaves it
  // alive.
  struct identity final : Phase {
    void Destroy() override {}
    void* Apply(void* item) override { return item; }
  };
  static Shared<identity> shared;
  shared->Attach();
  return shared.get();
}

Phase* NewDefaultPhase(Range<Phase* const> phases) {
  // Applies its phases in order, each to the previous one's result, and holds
  // one reference on each non-null one; a null entry hands the item on as
  // is. The composition and its array of phase pointers are one heap block:
  // the object, then the array from the first multiple of alignof(Phase*)
  // past it. The class allocates and frees that block itself, so the
  // `delete this` of the last Detach releases it whole.
  struct composition final : Phase, Range<Phase*> {
    // How many pointers follow the object; selects the allocation functions.
    struct Count {
      std::size_t value;
    };

    static_assert(alignof(Phase*) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__,
                  "the block from operator new must suit the pointers");

    static std::size_t PhasesOffset() noexcept {
      return (sizeof(composition) + alignof(Phase*) - 1) / alignof(Phase*) * alignof(Phase*);
    }
    static Phase** PhasesOf(composition* self) noexcept {
      return reinterpret_cast<Phase**>(reinterpret_cast<char*>(self) + PhasesOffset());
    }

    static void* operator new(std::size_t, Count count) {
      static_assert(alignof(composition) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__,
                    "the block from operator new must suit the composition");
      // A reversed or absurd range must not wrap the size round to a small
      // block that the copies would then overrun.
      if (count.value >
          (std::numeric_limits<std::size_t>::max() - PhasesOffset()) / sizeof(Phase*)) {
        throw std::bad_array_new_length();
      }
      return ::operator new(PhasesOffset() + count.value * sizeof(Phase*));
    }
    // Frees the block if construction fails.
    static void operator delete(void* block, Count) noexcept { ::operator delete(block); }
    // Frees the block when the last Detach deletes the composition.
    static void operator delete(void* block) noexcept { ::operator delete(block); }

    explicit composition(Range<Phase* const> phases)
        : Range<Phase*>(PhasesOf(this), PhasesOf(this) + phases.size()) {
      Phase** next = first;
      for (Phase* phase : phases) *next++ = phase;
      for (Phase* phase : *this) {
        if (phase) phase->Attach();
      }
    }
    ~composition() override {
      for (Phase* phase : *this) {
        if (phase) phase->Detach();
      }
    }

    void* Apply(void* item) override {
      for (Phase* phase : *this) {
        if (phase) item = phase->Apply(item);
      }
      return item;
    }
  };
  return new (composition::Count{phases.size()}) composition(phases);
}

}  // namespace Quon
