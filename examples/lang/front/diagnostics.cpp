// SPDX-License-Identifier: MIT
// The collector of one compilation's errors.
#include "front/diagnostics.h"

#include <algorithm>

#include "front/syntax.h"

namespace qn {

namespace {

// `error` with its message alone: a host shows every item (quon/plugin.h),
// and the items before the last are context for the compiler only.
Quon::Error MessageOnly(Quon::Error const& error) {
  Substring<char const> details = error.GetDetails();
  Quon::Error message(error.GetCode(), error.GetTag());
  if (details.empty()) return message;
  char const* end = details.end() - 1;  // the TAB after the last item
  // Walks back to the TAB that ends the item before, or to the start when there is one item:
  // "x\t7\tbad\t" yields "bad".
  char const* start = end;
  while (start != details.begin() && start[-1] != '\t') --start;
  message << Substring<char const>(start, end);
  return message;
}

}  // namespace

void Diagnostics::Report(Quon::Error const& error) {
  // An error tagged with another handle has no offset here; the largest unsigned value sorts it
  // last.
  unsigned place = error.GetHandle() == &module_ ? error.GetOffset() : 0xFFFFFFFFu;
  errors_.push_back(MessageOnly(error));
  places_.push_back(place);
  // Covers this error and the adopted ones waiting before it: two adopted, then one at offset 40,
  // end as 40, 40, 40.
  std::fill(places_.end() - static_cast<std::ptrdiff_t>(adopted_ + 1), places_.end(), place);
  adopted_ = 0;
  // Adopted errors are not counted; the 20th reported one is stored before the closing error is
  // added.
  if (++reported_ < kLimit) return;
  errors_.push_back(MakeError(kTooManyErrors, Quon::Tag(0xFFFFFFFF, 0xFFFFFFFF, &module_),
                              "too many errors; giving up on this module"));
  places_.push_back(0xFFFFFFFFu);
  throw Overflow{};
}

// Both vectors must grow together, since they share indices. Without a later `Report`, these
// errors keep the last place.
void Diagnostics::Adopt(Range<Quon::Error const> errors) {
  errors_.insert(errors_.end(), errors.begin(), errors.end());
  places_.insert(places_.end(), errors.size(), 0xFFFFFFFFu);
  adopted_ += errors.size();
}

std::vector<Quon::Error> Diagnostics::errors() const {
  std::vector<std::size_t> order(errors_.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorting must be stable: adopted errors share their import error's place and have to stay ahead
  // of it.
  std::stable_sort(order.begin(), order.end(),
                   [this](std::size_t a, std::size_t b) { return places_[a] < places_[b]; });
  std::vector<Quon::Error> sorted;
  sorted.reserve(order.size());
  for (std::size_t i : order) sorted.push_back(errors_[i]);
  return sorted;
}

Quon::Error MakeError(unsigned code, Quon::Tag const& tag, std::string const& message) {
  Quon::Error error(code, tag);
  error << message;
  return error;
}

// The message goes in last because `MessageOnly` keeps just the final item.
Quon::Error Syntax::Fault(unsigned code, std::string const& message) const {
  Quon::Error error = GetError(code);
  error << message;
  return error;
}

}  // namespace qn
