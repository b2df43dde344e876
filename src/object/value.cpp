// SPDX-License-Identifier: MIT
#include "quon/object.h"

namespace Quon {

Value::~Value() = default;

void Value::Insert(std::ostream&) const {}

}  // namespace Quon
