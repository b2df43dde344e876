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
#include <memory>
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
  // One past the last register that exists.
  Cell const* end() const { return end_; }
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
      end_ = cells_.data() + cells_.size();
    });
  }

  // The records of the calls in progress, oldest first: a vector's view
  // of them, whose room only `Stack` grows.
  class Frames {
   public:
    Frames() = default;
    Frames(Frames const&) = delete;
    Frames& operator=(Frames const&) = delete;

    std::size_t size() const { return static_cast<std::size_t>(top_ - store_.get()); }
    bool empty() const { return top_ == store_.get(); }
    Frame& operator[](std::size_t at) { return store_[at]; }
    Frame const& operator[](std::size_t at) const { return store_[at]; }
    Frame const& back() const { return top_[-1]; }
    void pop_back() { --top_; }
    // Forgets the records from `size` on; never adds any.
    void resize(std::size_t size) { top_ = store_.get() + std::min(size, this->size()); }
    void clear() { top_ = store_.get(); }

   private:
    friend class Stack;
    std::unique_ptr<Frame[]> store_;
    Frame* top_ = nullptr;
    // Where the next record may not go: the end of the room, or of the
    // calls allowed (`kMaxCalls`), whichever comes first.
    Frame* limit_ = nullptr;
    std::size_t room_ = 0;
  };

  // Records a call, in place. False past `kMaxCalls` records, or when its
  // record would pass the memory budget (`over_budget` tells which).
  bool Push(Instruction const* resume, Proto const* proto, std::size_t base) {
    if (frames.top_ == frames.limit_ && !Grow()) return false;
    Frame* frame = frames.top_++;
    frame->resume = resume;
    frame->proto = proto;
    frame->base = base;
    return true;
  }

  // What a call in progress did by calls in tail position, which took over
  // its frame and left no record: told in traces in place of the records.
  // Kept only for the calls that made any, innermost last.
  struct Tails {
    // A run of calls in tail position from one place.
    struct Run {
      Instruction const* site = nullptr;
      Proto const* proto = nullptr;  // whose code `site` is
      std::size_t times = 0;
    };
    // Where `frames` ends while the call runs (moved with the records).
    Frame const* top;
    Run last;          // the latest run
    Run before;        // the run before it, if any
    std::size_t more;  // its calls in tail position before those
  };

  // Notes a call in tail position at `site` in `proto`, by the call in
  // progress (there is one: `frames` is not empty). False when the note
  // would pass the memory budget.
  bool NoteTail(Instruction const* site, Proto const* proto) {
    if (tail_top_ == frames.top_) {
      Tails& made = tails.back();
      if (made.last.site == site) {
        ++made.last.times;
      } else {
        made.more += made.before.times;
        made.before = made.last;
        made.last = Tails::Run{site, proto, 1};
      }
      return true;
    }
    if (tails.size() == tails.capacity()) {
      std::size_t const more = std::max<std::size_t>(tails.capacity(), 16);
      if (!Hold(more * sizeof(Tails), [&] { tails.reserve(tails.capacity() + more); })) {
        return false;
      }
    }
    tails.push_back(Tails{frames.top_, Tails::Run{site, proto, 1}, Tails::Run{}, 0});
    tail_top_ = frames.top_;
    return true;
  }

  // Forgets the notes of the call in progress, which returns (`frames` is
  // not empty).
  void Returned() {
    if (tail_top_ == frames.top_) {
      tails.pop_back();
      Retop();
    }
  }

  // The notes of the call in progress at `depth` (`frames.size()` while it
  // runs), the last of the first `count` notes; null if it made none.
  Tails const* TailsAt(std::size_t depth, std::size_t count) const {
    if (count == 0 || tails[count - 1].top != frames.store_.get() + depth) return nullptr;
    return &tails[count - 1];
  }

  // Whether the last refusal of `Reserve` or `Push` was for the memory
  // budget rather than for the stack's own limits.
  bool over_budget() const { return over_budget_; }

  // Gives back every register's value and forgets every call.
  void Clear() {
    for (Cell& cell : cells_) Release(cell);
    frames.clear();
    tails.clear();
    Retop();
  }

  // Gives back the values of the registers from `cells` up and forgets the
  // calls from `calls` up: what an entry left when it failed.
  void Unwind(std::size_t cells, std::size_t calls) {
    for (std::size_t i = cells; i < cells_.size(); ++i) Release(cells_[i]);
    frames.resize(std::min(calls, frames.size()));
    while (!tails.empty() && tails.back().top > frames.top_) tails.pop_back();
    Retop();
  }

  // Clears, then gives back the memory of the registers and records.
  void Free() {
    Clear();
    std::vector<Cell>().swap(cells_);
    end_ = nullptr;
    frames.store_.reset();
    frames.top_ = frames.limit_ = nullptr;
    frames.room_ = 0;
    std::vector<Tails>().swap(tails);
    Retop();
    account_.Give(held_);
    held_ = 0;
  }

  Frames frames;
  std::vector<Tails> tails;

 private:
  // Makes room for more records: as many again as there are, at least 64.
  bool Grow() {
    if (frames.room_ >= kMaxCalls) return Refuse(false);
    std::size_t const more = std::max<std::size_t>(frames.room_, 64);
    return Hold(more * sizeof(Frame), [&] {
      std::size_t const size = frames.size();
      std::unique_ptr<Frame[]> store(new Frame[frames.room_ + more]);
      std::copy(frames.store_.get(), frames.top_, store.get());
      for (Tails& made : tails) made.top = store.get() + (made.top - frames.store_.get());
      frames.store_ = std::move(store);
      frames.room_ += more;
      frames.top_ = frames.store_.get() + size;
      frames.limit_ = frames.store_.get() + std::min(frames.room_, kMaxCalls);
      Retop();
    });
  }

  // Keeps `tail_top_` in step with `tails`.
  void Retop() { tail_top_ = tails.empty() ? nullptr : tails.back().top; }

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
  Cell* end_ = nullptr;  // of `cells_`
  // Where `frames` ended when the last of `tails` was made; null without
  // any: a call that ends there made calls in tail position.
  Frame const* tail_top_ = nullptr;
  std::size_t held_ = 0;  // the bytes of the registers and records, as counted
  bool over_budget_ = false;
};

}  // namespace qn

#endif  // QN_STACK_H
