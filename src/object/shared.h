// SPDX-License-Identifier: MIT
// Storage for the process-wide shared instances (the `ready` state, the
// `identity` phase, the interpreter's `empty` environment, the default
// formatter). Internal to the library.
#ifndef QUON_SRC_OBJECT_SHARED_H
#define QUON_SRC_OBJECT_SHARED_H

#include <new>
#include <utility>

namespace Quon {

// A shared instance that is never destroyed. `T` is built in static storage
// on first use and its destructor never runs, not even at exit, so that a
// holder released during static destruction, or in another library's exit
// code, still finds it alive. It owns no memory of the C runtime, so nothing
// leaks. `T` overrides `Destroy` to do nothing, so a holder that gives back
// more references than it took cannot delete it either.
//
//   static Shared<ready> shared;  // in the accessor
//   shared->Attach();
template <class T>
class Shared {
 public:
  Shared() { ::new (static_cast<void*>(storage)) T(); }
  Shared(Shared const&) = delete;
  Shared& operator=(Shared const&) = delete;

  T* operator->() noexcept { return get(); }
  T* get() noexcept { return std::launder(reinterpret_cast<T*>(storage)); }

 private:
  alignas(T) unsigned char storage[sizeof(T)];
};

}  // namespace Quon

#endif  // QUON_SRC_OBJECT_SHARED_H
