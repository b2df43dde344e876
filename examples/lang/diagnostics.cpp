// SPDX-License-Identifier: MIT
// The collector of one compilation's errors.
#include "diagnostics.h"

#include "syntax.h"

namespace qn {

namespace {

// `error` with its message alone: a host shows every item (quon/plugin.h),
// and the items before the last are context for the compiler only.
Quon::Error MessageOnly(Quon::Error const& error) {
  Substring<char const> details = error.GetDetails();
  Quon::Error message(error.GetCode(), error.GetTag());
  if (details.empty()) return message;
  char const* end = details.end() - 1;  // the TAB after the last item
  char const* start = end;
  while (start != details.begin() && start[-1] != '\t') --start;
  message << Substring<char const>(start, end);
  return message;
}

}  // namespace

void Diagnostics::Report(Quon::Error const& error) {
  errors_.push_back(MessageOnly(error));
  if (++reported_ < kLimit) return;
  errors_.push_back(MakeError(kTooManyErrors, Quon::Tag(0xFFFFFFFF, 0xFFFFFFFF, &module_),
                              "too many errors; giving up on this module"));
  throw Overflow{};
}

void Diagnostics::Adopt(Range<Quon::Error const> errors) {
  errors_.insert(errors_.end(), errors.begin(), errors.end());
}

Quon::Error MakeError(unsigned code, Quon::Tag const& tag, std::string const& message) {
  Quon::Error error(code, tag);
  error << message;
  return error;
}

Quon::Error Syntax::Fault(unsigned code, std::string const& message) const {
  Quon::Error error = GetError(code);
  error << message;
  return error;
}

}  // namespace qn
