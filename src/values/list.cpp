// SPDX-License-Identifier: MIT
// Lists: immutable sequences holding one reference on each item.
#include <ostream>

#include "object/record.h"
#include "quon/presentation.h"
#include "quon/values.h"
#include "values/nesting.h"
#include "values/release.h"

namespace Quon {

List::List(Range<Value const* const> items) : list_items(items.begin(), items.end()) {
  // References are taken only after the copy is complete, so a failed allocation leaves none to
  // give back.
  for (Value const* item : list_items) {
    if (item) item->Attach();
  }
}

List::~List() {
  for (Value const* item : list_items) {
    // Release instead of Detach keeps deeply nested lists from recursing once per level.
    if (item) values::Release(item);
  }
}

void List::Insert(std::ostream& stream) const {
  record::WriteHeader(stream, "Quon::List", references);
  record::Open(stream, "items");
  // Must outlive the loop, so that item dumps count one level deeper.
  values::DumpNesting const nesting;
  if (nesting.TooDeep()) {
    stream << " {...}";
  } else {
    for (Value const* item : list_items) {
      stream << " {";
      // A null item still shows, as an empty group.
      if (item) Formatter::Fetch(stream)->Insert(stream, *item);
      stream << "}";
    }
  }
  record::Close(stream);
}

}  // namespace Quon
