// SPDX-License-Identifier: MIT
// The heap of syntax trees.
#include "support/scratch.h"

#include <algorithm>

#include "support/budget.h"

namespace qn {

namespace {

// Blocks are 8-aligned: the heap's own blocks come from `new`, which aligns
// them at least as well, and every block handed out takes a multiple of 8.
constexpr std::size_t kAlignment = 8;
static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ % kAlignment == 0);

// `size` rounded up to a multiple of the alignment, 0 counting as 1.
std::size_t Rounded(std::size_t size) noexcept {
  return (std::max<std::size_t>(size, 1) + kAlignment - 1) / kAlignment * kAlignment;
}

}  // namespace

ScratchHeap::ScratchHeap(std::size_t first)
    : first_size_(Rounded(first)), next_size_(2 * first_size_) {
  Count(first_size_);
  try {
    first_.reset(new std::byte[first_size_]);
  } catch (...) {
    budget::Give(first_size_);
    throw;
  }
  next_ = first_.get();
  end_ = next_ + first_size_;
}

ScratchHeap::~ScratchHeap() {
  Deallocate();
  budget::Give(first_size_);
}

void ScratchHeap::Count(std::size_t bytes) {
  budget::Take(bytes);
  held_ += bytes;
  peak_ = std::max(peak_, held_);
}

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
  more_.reserve(more_.size() + 1);
  Count(bytes);
  try {
    more_.emplace_back(std::unique_ptr<std::byte[]>(new std::byte[bytes]), bytes);
  } catch (...) {
    budget::Give(bytes);
    held_ -= bytes;
    throw;
  }
  next_ = more_.back().first.get();
  end_ = next_ + bytes;
  next_size_ = bytes * 2;
}

void ScratchHeap::Deallocate() {
  std::vector<std::pair<void (*)(void*), void*>> taken;
  taken.swap(finalisers_);
  for (auto const& [finaliser, block] : taken) finaliser(block);
  for (auto const& [block, bytes] : more_) {
    budget::Give(bytes);
    held_ -= bytes;
  }
  more_.clear();
  next_size_ = 2 * first_size_;
  next_ = first_.get();
  end_ = first_.get() + first_size_;
}

}  // namespace qn
