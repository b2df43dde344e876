// SPDX-License-Identifier: MIT
// The documents that the editor has open: their text as the editor sees
// it, kept up to date by its full and incremental changes.
#ifndef QUON_LSP_DOCUMENTS_DOCUMENTS_H
#define QUON_LSP_DOCUMENTS_DOCUMENTS_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "documents/positions.h"

namespace quon_lsp {

// One open document. `dirty` says that its text changed since it was last
// compiled.
struct Document {
  std::string uri;
  std::string path;  // empty when the URI names no file
  std::string language;
  std::int64_t version = 0;
  std::string text;
  bool dirty = true;
};

// A range of a document, as the editor gives it.
struct Span {
  Position start;
  Position end;
};

// Replaces the characters of `text` in `range` (the whole text without one)
// by `replacement`. The range's ends are clamped as `LineMap::ToOffset`
// does, and taken in their order when the end comes first.
void ApplyChange(std::string& text, std::optional<Span> const& range, std::string_view replacement,
                 Encoding encoding);

// The open documents by URI. Owns them.
class Documents {
 public:
  // Opens (or opens again, replacing) the document `uri`.
  Document& Open(std::string const& uri, std::string language, std::int64_t version,
                 std::string text);
  // The open document `uri`, or null.
  Document* Find(std::string const& uri);
  // The open document with this file path, or null.
  Document const* FindPath(std::string const& path) const;
  void Close(std::string const& uri) { documents_.erase(uri); }

  std::map<std::string, Document>& all() { return documents_; }
  std::map<std::string, Document> const& all() const { return documents_; }

 private:
  std::map<std::string, Document> documents_;
};

}  // namespace quon_lsp

#endif  // QUON_LSP_DOCUMENTS_DOCUMENTS_H
