// SPDX-License-Identifier: MIT
#include "quon/symbols.h"

namespace Quon {

// A visitor that overrides nothing stops every walk at the first binding.
bool Environment::Visitor::Visit(Signature const&, Value const*) { return false; }

// A visitor that only reads sees the same calls from either walk.
bool Environment::Visitor::Alter(Signature const& signature, Value const*& value) {
  return Visit(signature, value);
}

}  // namespace Quon
