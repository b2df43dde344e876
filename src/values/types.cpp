// SPDX-License-Identifier: MIT
// The type texts of values, as signatures that bind them carry them, and
// finding a bound value by its name alone.
#include <string>
#include <vector>

#include "quon/values.h"

namespace Quon {

std::string FunctionType(unsigned arity) {
  if (arity == Function::variadic) return "fn";
  return "fn(" + std::to_string(arity) + ")";
}

std::string TypeOf(Value const* value) {
  if (dynamic_cast<Number const*>(value)) return "num";
  if (dynamic_cast<Text const*>(value)) return "str";
  if (dynamic_cast<Boolean const*>(value)) return "bool";
  if (dynamic_cast<List const*>(value)) return "list";
  if (dynamic_cast<Record const*>(value)) return "rec";
  if (dynamic_cast<Nothing const*>(value)) return "nothing";
  if (auto const* function = dynamic_cast<Function const*>(value)) {
    return FunctionType(function->GetArity());
  }
  return "any";
}

Value const* FindValue(Environment const& environment, Substring<char const> name) {
  std::vector<Signature const*> found;
  if (environment.GetSignatures(name, found) != 1) return nullptr;
  Value const* value = nullptr;
  environment.GetValue(*found.front(), value);
  return value;
}

}  // namespace Quon
