// SPDX-License-Identifier: MIT
// Cycle guard of the dumps that nest other objects (an environment's bound
// values, a module's state). Internal to the library.
#ifndef QUON_SRC_OBJECT_DUMPING_H
#define QUON_SRC_OBJECT_DUMPING_H

namespace Quon {
namespace record {

// Marks an object as being dumped for as long as the guard lives. A dump that
// reaches an object already marked, through a cycle such as an environment
// bound into itself, writes a short marker in place of the nested part instead
// of recursing without end. The guards of the dumps in progress form a list
// through the stack, innermost first; like the rest of the library it is used
// by one thread at a time.
//
//   Dumping dumping(this);
//   if (dumping.Again()) { /* write the marker */ return; }
class Dumping {
 public:
  explicit Dumping(void const* object) noexcept : object(object), outer(innermost) {
    for (Dumping const* guard = outer; guard != nullptr; guard = guard->outer) {
      if (guard->object == object) again = true;
    }
    innermost = this;
  }
  Dumping(Dumping const&) = delete;
  Dumping& operator=(Dumping const&) = delete;
  ~Dumping() { innermost = outer; }

  // True when an outer dump is already writing the same object.
  bool Again() const noexcept { return again; }

 private:
  static inline Dumping* innermost = nullptr;

  void const* object;
  Dumping* outer;
  bool again = false;
};

// The text that stands for the nested part of an object met again.
inline constexpr char kElided[] = "...";

}  // namespace record
}  // namespace Quon

#endif  // QUON_SRC_OBJECT_DUMPING_H
