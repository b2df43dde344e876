// SPDX-License-Identifier: MIT
// The one binding of a JSON module's exports.
#include "plugin/exports.h"

namespace json {

Exports::Exports(Quon::Value const& value, Substring<char const> module)
    : signature_("", Quon::TypeOf(&value), module), value_(Quon::Share(&value)) {}

Exports::~Exports() = default;

void Exports::Accept(Visitor& visitor) const { visitor.Visit(signature_, value_.get()); }

}  // namespace json
