// SPDX-License-Identifier: MIT
// How deep the dumps of lists and records nest on this thread: each dump of
// one inside another counts one more level, and past `kMaxDumpDepth` a dump
// writes ` {...}` for its contents instead of entering them, so that no
// nest of values can run the native stack out.
//
//   values::DumpNesting nesting;
//   if (nesting.TooDeep()) { stream << " {...}"; return; }
#ifndef QUON_SRC_VALUES_NESTING_H
#define QUON_SRC_VALUES_NESTING_H

namespace Quon {
namespace values {

inline constexpr unsigned kMaxDumpDepth = 512;

class DumpNesting {
 public:
  DumpNesting() noexcept : entered(depth < kMaxDumpDepth) {
    if (entered) ++depth;
  }
  ~DumpNesting() {
    if (entered) --depth;
  }
  DumpNesting(DumpNesting const&) = delete;
  DumpNesting& operator=(DumpNesting const&) = delete;

  // True when this dump is nested too deep to write its contents.
  bool TooDeep() const noexcept { return !entered; }

 private:
  static inline thread_local unsigned depth = 0;
  bool entered;
};

}  // namespace values
}  // namespace Quon

#endif  // QUON_SRC_VALUES_NESTING_H
