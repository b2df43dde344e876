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

List::~List() {
  for (Value const* item : items) {
    if (item) values::Release(item);
  }
}

namespace {

// How many lists a dump enters, one inside another, before it writes
// ` {...}` for the items of the next (quon/values.h says so).
constexpr unsigned kMaxDumpDepth = 512;

// How many lists are being dumped, one inside another, on this thread.
thread_local unsigned dumping = 0;

}  // namespace

void List::Insert(std::ostream& stream) const {
  record::WriteHeader(stream, "Quon::List", references);
  record::Open(stream, "items");
  if (dumping >= kMaxDumpDepth) {
    // The native stack bounds how deep a dump may recurse.
    stream << " {...}";
    record::Close(stream);
    return;
  }
  ++dumping;
  try {
    for (Value const* item : items) {
      stream << " {";
      if (item) Formatter::Fetch(stream)->Insert(stream, *item);
      stream << "}";
    }
  } catch (...) {
    --dumping;
    throw;
  }
  --dumping;
  record::Close(stream);
}

}  // namespace Quon
