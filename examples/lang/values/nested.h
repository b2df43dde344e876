// SPDX-License-Identifier: MIT
// The one walk over a value and everything it holds, for every writer of
// values (`print` and `str`, `json`, dumps): Qn's lists and records and a
// host's `Quon::List` and `Quon::Record`, however they mix, are walked with
// a stack of their own, so that any depth takes a flat native stack. The
// walk counts its work against the deadline in force (it may throw
// `OverTime`).
//
//   struct Show final : NestedVisitor { ... };
//   WalkNested(&cell, nullptr, show);
#ifndef QN_NESTED_H
#define QN_NESTED_H

#include <quon/quon.h>

#include <string_view>

#include "values/cell.h"

namespace qn {

// What a writer does at each step of the walk. Items of a list and fields
// of a record come between `Open` and `Close`, each after `Separator`
// except the first; a field's `Key` comes before its value.
class NestedVisitor {
 public:
  // A Qn value that holds no others.
  virtual void Scalar(Cell const& cell, bool top) = 0;
  // A host's value that holds no others; null for a missing value.
  virtual void Shared(Quon::Value const* value, bool top) = 0;
  virtual void Open(bool list) = 0;
  virtual void Separator() = 0;
  virtual void Key(std::string_view key) = 0;
  virtual void Close(bool list) = 0;

 protected:
  ~NestedVisitor() = default;
};

// Walks `cell` when it is not null, else `shared`.
void WalkNested(Cell const* cell, Quon::Value const* shared, NestedVisitor& visitor);

}  // namespace qn

#endif  // QN_NESTED_H
