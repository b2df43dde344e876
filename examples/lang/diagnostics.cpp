// SPDX-License-Identifier: MIT
// The collector of one compilation's errors.
#include "diagnostics.h"

#include "syntax.h"

namespace qn {

void Diagnostics::Report(Quon::Error const& error) {
  errors_.push_back(error);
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
