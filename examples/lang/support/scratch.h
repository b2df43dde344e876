// SPDX-License-Identifier: MIT
// `ScratchHeap`: a heap for syntax trees. A streamed module's statements
// each go to one that is cleared between statements; a module's imports, or
// a whole module's tree, to one that lives as long as the compilation.
#ifndef QN_SCRATCH_H
#define QN_SCRATCH_H

#include <quon/quon.h>

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace qn {

// A `Quon::Heap` whose `Deallocate` runs the finalisers and makes its memory
// ready for the next statement: it keeps its first block, so a module of a
// million statements does not go back to `malloc` for each, and gives back
// what it took beyond it. Every block is counted against the memory budget
// (budget.h), the first one too. Blocks are 8-aligned. Counted; its creator
// owns it.
class ScratchHeap final : public Quon::Heap {
 public:
  // Room for the tree of an ordinary statement, several times over.
  static constexpr std::size_t kFirstBlock = std::size_t{16} << 10;

  // A heap whose first block holds `first` bytes (at least 8). Throws
  // `OverBudget` when that block would pass the budget.
  explicit ScratchHeap(std::size_t first = kFirstBlock);
  ~ScratchHeap() override;
  ScratchHeap(ScratchHeap const&) = delete;
  ScratchHeap& operator=(ScratchHeap const&) = delete;

  // Throws `std::bad_alloc` (`OverBudget` past the budget) when no memory
  // is left; a finaliser is then not recorded.
  void* Allocate(unsigned int size, void (*finaliser)(void*) = nullptr) override;
  // Runs the finalisers in allocation order, then releases every block but
  // the first.
  void Deallocate() override;

  // The bytes of the blocks held now, and the most held at once.
  std::size_t held() const { return held_; }
  std::size_t peak() const { return peak_; }

 private:
  // Makes room for `size` bytes (a multiple of 8) in a new block, at least
  // twice as large as the last one taken.
  void Grow(std::size_t size);
  // Counts `bytes` more as held, against the budget.
  void Count(std::size_t bytes);

  std::size_t held_ = 0;
  std::size_t peak_ = 0;
  std::size_t first_size_;
  std::unique_ptr<std::byte[]> first_;
  std::vector<std::pair<std::unique_ptr<std::byte[]>, std::size_t>> more_;  // beyond `first_`
  std::size_t next_size_;  // of the block to take next
  std::byte* next_;        // the free room: [next_, end_)
  std::byte* end_;
  std::vector<std::pair<void (*)(void*), void*>> finalisers_;
};

}  // namespace qn

#endif  // QN_SCRATCH_H
