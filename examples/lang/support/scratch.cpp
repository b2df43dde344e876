// SPDX-License-Identifier: MIT
// The heap of syntax trees.
#include "support/scratch.h"

#include <algorithm>

#include "support/counted.h"

namespace qn {

void* ScratchHeap::Tally::do_allocate(std::size_t bytes, std::size_t alignment) {
  void* block = CountedResource::Instance().allocate(bytes, alignment);
  heap_.held_ += bytes;
  heap_.peak_ = std::max(heap_.peak_, heap_.held_);
  return block;
}

void ScratchHeap::Tally::do_deallocate(void* block, std::size_t bytes, std::size_t alignment) {
  CountedResource::Instance().deallocate(block, bytes, alignment);
  heap_.held_ -= bytes;
}

ScratchHeap::ScratchHeap(std::size_t first)
    : tally_(*this), first_(first, &tally_), blocks_(first_.data(), first_.size(), &tally_) {}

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
