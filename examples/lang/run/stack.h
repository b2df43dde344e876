// SPDX-License-Identifier: MIT
// `Stack`: the machine's own call stack, apart from the native one. It holds
// the registers (cells) of every frame in progress, back to back, and one
// record per call in progress saying where its caller resumes. Its limits
// bound the depth of recursion: a call past them is the fault "recursion is
// too deep", not a crash. Its registers and records count in the account of
// its run (budget.h).
#ifndef QN_STACK_H
#define QN_STACK_H

#include <algorithm>
#include <cstddef>
#include <vector>

#include "code/code.h"
#include "support/budget.h"
#include "values/cell.h"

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

  // Counts what it holds in `account`, which must outlive it.
  explicit Stack(budget::Account& account) : account_(account) {}
  ~Stack() { Free(); }
  Stack(Stack const&) = delete;
  Stack& operator=(Stack const&) = delete;

  Cell* cells() { return cells_.data(); }
  // Whether `cell` is one of the registers (which `Reserve` may move).
  bool Holds(Cell const* cell) const {
    return !cells_.empty() && cell >= cells_.data() && cell < cells_.data() + cells_.size();
  }

  // Makes the registers below `end` exist (holding no value when new).
  // False when that would pass `kMaxCells` or the memory budget
  // (`over_budget` tells which). May move the registers.
  bool Reserve(std::size_t end) {
    if (end <= cells_.size()) return true;
    if (end > kMaxCells) return Refuse(false);
    std::size_t size = std::max(end, std::min(kMaxCells, cells_.size() * 2));
    size = std::max<std::size_t>(size, 256);
    return Hold((size - cells_.size()) * sizeof(Cell), [&] {
      cells_.reserve(size);
      cells_.resize(size);
    });
  }

  // Records a call. False when its record would pass the memory budget.
  bool Push(Instruction const* resume, Proto const* proto, std::size_t base) {
    if (frames.size() == frames.capacity()) {
      std::size_t const more = std::max<std::size_t>(frames.capacity(), 64);
      if (!Hold(more * sizeof(Frame), [&] { frames.reserve(frames.capacity() + more); })) {
        return false;
      }
    }
    // Written field by field: a record built elsewhere and copied whole
    // would be read back before its parts were stored.
    Frame& frame = frames.emplace_back();
    frame.resume = resume;
    frame.proto = proto;
    frame.base = base;
    return true;
  }

  // Whether the last refusal of `Reserve` or `Push` was for the memory
  // budget rather than for the stack's own limits.
  bool over_budget() const { return over_budget_; }

  // Gives back every register's value and forgets every call.
  void Clear() {
    for (Cell& cell : cells_) Release(cell);
    frames.clear();
  }

  // Gives back the values of the registers from `cells` up and forgets the
  // calls from `calls` up: what an entry left when it failed.
  void Unwind(std::size_t cells, std::size_t calls) {
    for (std::size_t i = cells; i < cells_.size(); ++i) Release(cells_[i]);
    frames.resize(std::min(calls, frames.size()));
  }

  // Clears, then gives back the memory of the registers and records.
  void Free() {
    Clear();
    std::vector<Cell>().swap(cells_);
    std::vector<Frame>().swap(frames);
    account_.Give(held_);
    held_ = 0;
  }

  std::vector<Frame> frames;

 private:
  bool Refuse(bool over_budget) {
    over_budget_ = over_budget;
    return false;
  }

  // Counts `bytes` as held by the stack while `grow` takes them; false,
  // with nothing taken, when they would pass the memory budget.
  template <class Grow>
  bool Hold(std::size_t bytes, Grow grow) {
    try {
      account_.Take(bytes);
    } catch (OverBudget const&) {
      return Refuse(true);
    }
    try {
      grow();
    } catch (...) {
      account_.Give(bytes);
      throw;
    }
    held_ += bytes;
    return true;
  }

  budget::Account& account_;
  std::vector<Cell> cells_;
  std::size_t held_ = 0;  // the bytes of the registers and records, as counted
  bool over_budget_ = false;
};

}  // namespace qn

#endif  // QN_STACK_H
