// SPDX-License-Identifier: MIT
// Type texts of signatures.
#include "values/types.h"

#include <charconv>
#include <string_view>

namespace qn {

Type Type::Parse(Substring<char const> text) {
  std::string_view view(text.begin(), text.size());
  if (view == "num") return Num();
  if (view == "str") return Str();
  if (view == "bool") return Bool();
  // The shortest text that passes has one character between the parentheses, so "fn()" is "any".
  if (view.size() > 4 && view.substr(0, 3) == "fn(" && view.back() == ')') {
    std::uint32_t arity = 0;
    char const* first = view.data() + 3;
    char const* last = view.data() + view.size() - 1;
    auto result = std::from_chars(first, last, arity);
    // The number must fill the space up to the parenthesis: "fn(2)" gives arity 2, while "fn(2x)"
    // stops early and "fn(99999999999)" overflows, so both end as "any".
    if (result.ec == std::errc() && result.ptr == last) return Fn(arity);
  }
  return Any();
}

std::string Type::Text() const {
  switch (base) {
    case kNum:
      return "num";
    case kStr:
      return "str";
    case kBool:
      return "bool";
    case kFn:
      return "fn(" + std::to_string(arity) + ")";
    case kAny:
      break;
  }
  return "any";
}

}  // namespace qn
