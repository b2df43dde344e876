// SPDX-License-Identifier: MIT
// `Stack`: the machine's own call stack, apart from the native one. It holds
// the registers (cells) of every frame in progress, back to back, and one
// record per call in progress saying where its caller resumes. Its limits
// bound the depth of recursion: a call past them is the fault "recursion is
// too deep", not a crash.
#ifndef QN_STACK_H
#define QN_STACK_H

#include <algorithm>
#include <cstddef>
#include <vector>

#include "cell.h"
#include "code.h"

namespace qn {

class Stack {
 public:
  // The most calls in progress at once.
  static constexpr std::size_t kMaxCalls = 1000000;
  // The most registers of all frames together (16 bytes each).
  static constexpr std::size_t kMaxCells = std::size_t{1} << 24;

  // A call in progress: the caller's code, frame and where it goes on.
  struct Frame {
    Instruction const* resume;  // the instruction after the call
    Proto const* proto;
    std::size_t base;  // the caller's first register
  };

  Stack() = default;
  ~Stack() { Clear(); }
  Stack(Stack const&) = delete;
  Stack& operator=(Stack const&) = delete;

  Cell* cells() { return cells_.data(); }

  // Makes the registers below `end` exist (holding no value when new).
  // False when that would pass `kMaxCells`. May move the registers.
  bool Reserve(std::size_t end) {
    if (end <= cells_.size()) return true;
    if (end > kMaxCells) return false;
    std::size_t size = std::max(end, std::min(kMaxCells, cells_.size() * 2));
    cells_.resize(std::max<std::size_t>(size, 256));
    return true;
  }

  // Gives back every register's value and forgets every call.
  void Clear() {
    for (Cell& cell : cells_) Release(cell);
    frames.clear();
  }

  std::vector<Frame> frames;

 private:
  std::vector<Cell> cells_;
};

}  // namespace qn

#endif  // QN_STACK_H
