// SPDX-License-Identifier: MIT
#include <ostream>

#include "object/record.h"
#include "quon/diagnostics.h"
#include "quon/object.h"

namespace Quon {

Component::~Component() = default;

void Component::Insert(std::ostream& stream) const {
  record::WriteHeader(stream, "Quon::Component", references);
}

// The qualified name reaches the namespace's function; a plain `OnError(error)` would find this
// member and recurse without end.
void Component::OnError(Error& error) const { Quon::OnError(error); }

}  // namespace Quon
