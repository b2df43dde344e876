// SPDX-License-Identifier: MIT
// Reading a document: the reader, instantiated for the builder of values.
#include "values/document.h"

#include <new>

#include "values/account.h"
#include "values/builder.h"

namespace json {

Quon::Value const* ReadDocument(std::string_view text, Limits const& limits, Problem& problem) {
  Account account(limits.memory);
  std::size_t at = 0;
  try {
    // The text itself is the module's; what the reader and builder hold
    // besides is counted as they take it.
    Builder builder(account);
    Reader<Builder> reader(text, limits.max_depth, builder);
    try {
      if (!reader.Read(problem)) return nullptr;
    } catch (std::bad_alloc const&) {
      at = reader.Offset();
      throw;
    }
    return builder.Release();
  } catch (std::bad_alloc const&) {
    // Everything the builder held is given back by now.
    problem = Problem();
    problem.code = Code::kOutOfMemory;
    problem.offset = at;
    problem.extent = at < text.size() ? at + 1 : at;
    return nullptr;
  }
}

}  // namespace json
