// SPDX-License-Identifier: MIT
// Errors of other modules as related places.
#include "language/diagnostic.h"

namespace quon_lsp {

// Turns an error into a related place with copies of its module's path and text, so that the place
// can outlive that module. Without a `source` both stay empty, and an empty path stands for the
// compiled document.
Diagnostic::Related RelatedOf(Quon::Error const& error, Quon::Module const* source) {
  Diagnostic::Related related;
  related.place.whole = error.GetOffset() == 0xFFFFFFFFu && error.GetExtent() == 0xFFFFFFFFu;
  related.place.offset = related.place.whole ? 0 : error.GetOffset();
  related.place.extent = related.place.whole ? 0 : error.GetExtent();
  if (source) {
    Substring<char const> const path = source->GetPath();
    Substring<char const> const text = source->GetText();
    related.place.path.assign(path.begin(), path.end());
    related.place.text.assign(text.begin(), text.end());
  }
  std::string const message = Quon::MessageOf(error);
  // Code 12 with the message "x" gives "error 12: x"; a note keeps its bare message.
  related.message =
      error.GetCode() == 0 ? message : "error " + std::to_string(error.GetCode()) + ": " + message;
  return related;
}

}  // namespace quon_lsp
