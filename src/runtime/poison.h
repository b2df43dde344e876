// SPDX-License-Identifier: MIT
// Marks the room of the heap's pages that no block covers, so that an
// AddressSanitizer build reports an access past the end of a block. In every
// other build these do nothing. Internal to the library.
#ifndef QUON_SRC_RUNTIME_POISON_H
#define QUON_SRC_RUNTIME_POISON_H

#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUON_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(QUON_ADDRESS_SANITIZER)
#define QUON_ADDRESS_SANITIZER 1
#endif

#if defined(QUON_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#else
// Not every compiler ships the header; every sanitizer runtime has it.
extern "C" std::size_t __sanitizer_get_allocated_size(void const volatile* block);
#endif
#endif

namespace Quon {
namespace poison {

// Makes `size` bytes at `start` unreachable.
inline void Hide(void const* start, std::size_t size) noexcept {
#if defined(QUON_ADDRESS_SANITIZER)
  __asan_poison_memory_region(start, size);
#else
  static_cast<void>(start);
  static_cast<void>(size);
#endif
}

// Makes `size` bytes at `start` reachable again.
inline void Show(void const* start, std::size_t size) noexcept {
#if defined(QUON_ADDRESS_SANITIZER)
  __asan_unpoison_memory_region(start, size);
#else
  static_cast<void>(start);
  static_cast<void>(size);
#endif
}

// Makes the whole of a block from `malloc` reachable, as `free` expects.
inline void ShowAll(void const* block) noexcept {
#if defined(QUON_ADDRESS_SANITIZER)
  __asan_unpoison_memory_region(block, __sanitizer_get_allocated_size(block));
#else
  static_cast<void>(block);
#endif
}

}  // namespace poison
}  // namespace Quon

#endif  // QUON_SRC_RUNTIME_POISON_H
