// SPDX-License-Identifier: MIT
// The scratch heap of streamed syntax trees.
#include "support/scratch.h"

namespace qn {

namespace {

// Room for the tree of an ordinary statement, many times over.
constexpr std::size_t kFirstBlock = std::size_t{64} << 10;

// Blocks are 8-aligned: the heap's own blocks come from `new`, which aligns
// them at least as well, and every block handed out takes a multiple of 8.
constexpr std::size_t kAlignment = 8;
static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ % kAlignment == 0);

// `size` rounded up to a multiple of the alignment, 0 counting as 1.
std::size_t Rounded(unsigned int size) noexcept {
  return (std::size_t{size == 0 ? 1 : size} + kAlignment - 1) / kAlignment * kAlignment;
}

}  // namespace

ScratchHeap::ScratchHeap()
    : first_(kFirstBlock),
      next_size_(2 * kFirstBlock),
      next_(first_.data()),
      end_(first_.data() + first_.size()) {}

ScratchHeap::~ScratchHeap() { Deallocate(); }

void* ScratchHeap::Allocate(unsigned int size, void (*finaliser)(void*)) {
  std::size_t const bytes = Rounded(size);
  if (static_cast<std::size_t>(end_ - next_) < bytes) Grow(bytes);
  std::byte* const block = next_;
  // Should recording fail, the block is never handed out; the heap takes it
  // back with the rest.
  if (finaliser != nullptr) finalisers_.emplace_back(finaliser, block);
  next_ = block + bytes;
  return block;
}

void ScratchHeap::Grow(std::size_t size) {
  std::size_t const bytes = size > next_size_ ? size : next_size_;
  more_.push_back(std::unique_ptr<std::byte[]>(new std::byte[bytes]));
  next_ = more_.back().get();
  end_ = next_ + bytes;
  next_size_ = bytes * 2;
}

void ScratchHeap::Deallocate() {
  std::vector<std::pair<void (*)(void*), void*>> taken;
  taken.swap(finalisers_);
  for (auto const& [finaliser, block] : taken) finaliser(block);
  more_.clear();
  next_size_ = 2 * kFirstBlock;
  next_ = first_.data();
  end_ = first_.data() + first_.size();
}

}  // namespace qn
