// SPDX-License-Identifier: MIT
// Lists: immutable sequences holding one reference on each item.
#include <ostream>

#include "object/record.h"
#include "quon/presentation.h"
#include "quon/values.h"
#include "values/release.h"

namespace Quon {

List::List(Range<Value const* const> items) : items(items.begin(), items.end()) {
  for (Value const* item : this->items) {
    if (item) item->Attach();
  }
}

// Lists hold lists: the items go through one loop, however deep they nest.
List::~List() { ReleaseItems(items); }

void List::Insert(std::ostream& stream) const {
  record::WriteHeader(stream, "Quon::List", references);
  record::Open(stream, "items");
  for (Value const* item : items) {
    stream << " {";
    if (item) Formatter::Fetch(stream)->Insert(stream, *item);
    stream << "}";
  }
  record::Close(stream);
}

}  // namespace Quon
