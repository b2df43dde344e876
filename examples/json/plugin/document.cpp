// SPDX-License-Identifier: MIT
// The state of a compiled JSON module.
#include "plugin/document.h"

#include <ostream>

#include "plugin/exports.h"

namespace json {

Document::Document(Quon::Value const& value, Substring<char const> module)
    : exports_(Quon::Adopt<Quon::Environment>(new Exports(value, module))) {}

Document::~Document() = default;

void Document::Insert(std::ostream& stream) const {
  stream << " {class {json::Document}} {references {" << references << "}} {stage {" << stage_
         << "}} {exports {" << *exports_ << "}}";
}

}  // namespace json
