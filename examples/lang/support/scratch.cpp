// SPDX-License-Identifier: MIT
// The scratch heap of streamed syntax trees.
#include "support/scratch.h"

namespace qn {

namespace {

// Room for the tree of an ordinary statement, many times over.
constexpr std::size_t kFirstBlock = std::size_t{64} << 10;

}  // namespace

ScratchHeap::ScratchHeap() : first_(kFirstBlock), blocks_(first_.data(), first_.size()) {}

ScratchHeap::~ScratchHeap() { Deallocate(); }

void* ScratchHeap::Allocate(unsigned int size, void (*finaliser)(void*)) {
  void* block = blocks_.allocate(size == 0 ? 1 : size, 8);
  // Should recording fail, the block is never handed out; the buffer takes
  // it back with the rest.
  if (finaliser != nullptr) finalisers_.emplace_back(finaliser, block);
  return block;
}

void ScratchHeap::Deallocate() {
  std::vector<std::pair<void (*)(void*), void*>> taken;
  taken.swap(finalisers_);
  for (auto const& [finaliser, block] : taken) finaliser(block);
  blocks_.release();
}

}  // namespace qn
