// SPDX-License-Identifier: MIT
// Open documents and their changes.
#include "documents/documents.h"

#include <utility>

#include "documents/uri.h"

namespace quon_lsp {

// Keeps the open documents in a map by URI and edits their text. A change with a range has both
// positions turned into byte offsets by a `LineMap` built from the text as it then stands, so
// successive changes must be applied one by one, in order.
void ApplyChange(std::string& text, std::optional<Span> const& range, std::string_view replacement,
                 Encoding encoding) {
  if (!range) {
    text.assign(replacement.begin(), replacement.end());
    return;
  }
  LineMap const lines(text);
  // Both offsets are taken before the replace: `lines` only views `text` and is stale once that
  // changes.
  std::size_t start = lines.ToOffset(range->start, encoding);
  std::size_t end = lines.ToOffset(range->end, encoding);
  if (end < start) std::swap(start, end);
  text.replace(start, end - start, replacement.data(), replacement.size());
}

Document& Documents::Open(std::string const& uri, std::string language, std::int64_t version,
                          std::string text) {
  Document& document = documents_[uri];
  document.uri = uri;
  document.path = PathOfUri(uri);
  document.language = std::move(language);
  document.version = version;
  document.text = std::move(text);
  document.dirty = true;
  return document;
}

Document* Documents::Find(std::string const& uri) {
  auto found = documents_.find(uri);
  return found == documents_.end() ? nullptr : &found->second;
}

Document const* Documents::FindPath(std::string const& path) const {
  // An empty path would otherwise match a document whose URI names no file.
  if (path.empty()) return nullptr;
  for (auto const& [uri, document] : documents_) {
    if (document.path == path) return &document;
  }
  return nullptr;
}

}  // namespace quon_lsp
