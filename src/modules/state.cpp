// SPDX-License-Identifier: MIT
#include <cstddef>
#include <limits>
#include <new>
#include <ostream>

#include "object/record.h"
#include "object/shared.h"
#include "quon/modules.h"

namespace Quon {

Module::State::~State() = default;

Range<Error const> Module::State::GetErrors() const { return Range<Error const>(); }

Environment* Module::State::GetImports() const { return nullptr; }

Environment* Module::State::GetExports() const { return nullptr; }

void Module::State::Insert(std::ostream& stream) const {
  record::WriteHeader(stream, "Quon::Module::State", references);
}

bool Module::State::IsConsistent() const noexcept { return true; }

Module::State* NewState() {
  // The state of every module that nobody has compiled yet: stage 0 and the
  // one error of code 1. Built on first use and never destroyed: its own
  // reference is never given back, and a surplus Detach leaves it alive.
  struct ready final : Module::State {
    Error error{1u};

    void Destroy() override {}
    unsigned int GetStage() const override { return 0; }
    Range<Error const> GetErrors() const override { return Range<Error const>(&error, &error + 1); }
  };
  static Shared<ready> shared;
  shared->Attach();
  return shared.get();
}

Module::State* NewState(Range<Error const> errors) {
  // A stage-0 state holding its own copies of a list of errors. The state and
  // its copies are one heap block: the object, then the copies from the first
  // multiple of alignof(Error) past it. The class allocates and frees that
  // block itself, so the `delete this` of the last Detach releases it whole.
  struct failed final : Module::State, Range<Error const> {
    // How many errors follow the object; selects the allocation functions.
    struct Count {
      std::size_t value;
    };

    static_assert(alignof(Error) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__,
                  "the block from operator new must suit the errors");

    static std::size_t ErrorsOffset() noexcept {
      return (sizeof(failed) + alignof(Error) - 1) / alignof(Error) * alignof(Error);
    }
    static Error* ErrorsOf(failed* self) noexcept {
      return reinterpret_cast<Error*>(reinterpret_cast<char*>(self) + ErrorsOffset());
    }

    static void* operator new(std::size_t, Count count) {
      static_assert(alignof(failed) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__,
                    "the block from operator new must suit the state");
      // A reversed or absurd range must not wrap the size round to a small
      // block that the copies would then overrun.
      if (count.value >
          (std::numeric_limits<std::size_t>::max() - ErrorsOffset()) / sizeof(Error)) {
        throw std::bad_array_new_length();
      }
      return ::operator new(ErrorsOffset() + count.value * sizeof(Error));
    }
    // Frees the block when the constructor throws.
    static void operator delete(void* block, Count) noexcept { ::operator delete(block); }
    // Frees the block when the last Detach deletes the state.
    static void operator delete(void* block) noexcept { ::operator delete(block); }

    // Copies `errors` into the area after the object, first to last. If a
    // copy throws, the copies made so far are destroyed, first to last.
    explicit failed(Range<Error const> errors)
        : Range<Error const>(ErrorsOf(this), ErrorsOf(this)) {
      Error* const area = ErrorsOf(this);
      Error* next = area;
      try {
        for (Error const& error : errors) {
          ::new (static_cast<void*>(next)) Error(error);
          ++next;
        }
      } catch (...) {
        for (Error* copy = area; copy != next; ++copy) copy->~Error();
        throw;
      }
      last = next;
    }
    ~failed() override {
      for (Error const* copy = first; copy != last; ++copy) copy->~Error();
    }

    unsigned int GetStage() const override { return 0; }
    Range<Error const> GetErrors() const override {
      return static_cast<Range<Error const> const&>(*this);
    }
  };
  return new (failed::Count{errors.size()}) failed(errors);
}

}  // namespace Quon
