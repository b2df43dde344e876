// SPDX-License-Identifier: MIT
// Nodes: the default span, the errors that point at a node, and the dump.
#include <ostream>

#include "object/record.h"
#include "quon/modules.h"
#include "quon/presentation.h"

namespace Quon {

Node::~Node() = default;

Tag Node::GetTag() const { return Tag(); }

Error Node::GetError(unsigned int code) const { return Error(code, GetTag()); }

void Node::Insert(std::ostream& stream) const {
  record::Write(stream, "class", "Quon::Node");
  record::Open(stream, "tag");
  Formatter::Fetch(stream)->Insert(stream, GetTag());
  record::Close(stream);
}

}  // namespace Quon
