// SPDX-License-Identifier: MIT
// `ScratchHeap`: the heap of the syntax tree of one top-level statement at
// a time, while a module is streamed through the phases.
#ifndef QN_SCRATCH_H
#define QN_SCRATCH_H

#include <quon/quon.h>

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace qn {

// A `Quon::Heap` whose `Deallocate` runs the finalisers and makes its memory
// ready for the next statement: it keeps a first block of its own, so a
// module of a million statements does not go back to `malloc` for each, and
// gives back what it took beyond it. Blocks are 8-aligned. Counted; its
// creator owns it.
class ScratchHeap final : public Quon::Heap {
 public:
  ScratchHeap();
  ~ScratchHeap() override;
  ScratchHeap(ScratchHeap const&) = delete;
  ScratchHeap& operator=(ScratchHeap const&) = delete;

  // Throws `std::bad_alloc` when no memory is left; a finaliser is then not
  // recorded.
  void* Allocate(unsigned int size, void (*finaliser)(void*) = nullptr) override;
  // Runs the finalisers in allocation order, then releases every block.
  void Deallocate() override;

 private:
  // Makes room for `size` bytes (a multiple of 8) in a new block, at least
  // twice as large as the last one taken.
  void Grow(std::size_t size);

  std::vector<std::byte> first_;
  std::vector<std::unique_ptr<std::byte[]>> more_;  // taken beyond `first_`
  std::size_t next_size_;                           // of the block to take next
  std::byte* next_;                                 // the free room: [next_, end_)
  std::byte* end_;
  std::vector<std::pair<void (*)(void*), void*>> finalisers_;
};

}  // namespace qn

#endif  // QN_SCRATCH_H
