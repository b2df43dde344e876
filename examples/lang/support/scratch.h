// SPDX-License-Identifier: MIT
// `ScratchHeap`: a heap for syntax trees. A streamed module's statements
// each go to one that is cleared between statements; a module's imports, or
// a whole module's tree, to one that lives as long as the compilation.
#ifndef QN_SCRATCH_H
#define QN_SCRATCH_H

#include <quon/quon.h>

#include <cstddef>
#include <memory_resource>
#include <utility>
#include <vector>

namespace qn {

// A `Quon::Heap` whose `Deallocate` runs the finalisers and makes its memory
// ready for the next statement: it keeps its first block, so a module of a
// million statements does not go back to `malloc` for each, and gives back
// what it took beyond it. Every block is counted against the memory budget
// (counted.h), the first one too. Blocks are 8-aligned. Counted; its
// creator owns it.
class ScratchHeap final : public Quon::Heap {
 public:
  // Room for the tree of an ordinary statement, several times over.
  static constexpr std::size_t kFirstBlock = std::size_t{16} << 10;

  // A heap whose first block holds `first` bytes. Throws `OverBudget` when
  // that block would pass the budget.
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
  // Counts what the blocks take from the counted upstream.
  class Tally final : public std::pmr::memory_resource {
   public:
    explicit Tally(ScratchHeap& heap) : heap_(heap) {}

   private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override;
    bool do_is_equal(std::pmr::memory_resource const& other) const noexcept override {
      return this == &other;
    }
    ScratchHeap& heap_;
  };

  std::size_t held_ = 0;
  std::size_t peak_ = 0;
  Tally tally_;
  std::pmr::vector<std::byte> first_;
  std::pmr::monotonic_buffer_resource blocks_;
  std::vector<std::pair<void (*)(void*), void*>> finalisers_;
};

}  // namespace qn

#endif  // QN_SCRATCH_H
