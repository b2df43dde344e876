// SPDX-License-Identifier: MIT
// What the server answers from a compile: diagnostics, symbols, hover,
// definitions and completions, with every place converted from the
// plug-in's byte offsets to the protocol's positions.
#include <algorithm>
#include <filesystem>

#include "documents/uri.h"
#include "server/server.h"
#include "source_file.h"

namespace quon_lsp {

namespace {

// The protocol's severities, symbol kinds and completion item kinds.
constexpr int kError = 1;
constexpr int kInformation = 3;

// The numbers are the protocol's symbol kinds, a different list from its completion item kinds: a
// function is 12 here and 3 in `CompletionKind`. A kind without a case of its own ends as a
// variable.
int SymbolKind(Quon::Tooling::Kind kind) {
  switch (kind) {
    case Quon::Tooling::Kind::kFunction:
    case Quon::Tooling::Kind::kBuiltin:
      return 12;  // Function
    case Quon::Tooling::Kind::kModule:
      return 2;  // Module
    case Quon::Tooling::Kind::kKeyword:
      return 20;  // Key
    case Quon::Tooling::Kind::kValue:
      break;
  }
  return 13;  // Variable
}

int CompletionKind(Quon::Tooling::Kind kind) {
  switch (kind) {
    case Quon::Tooling::Kind::kFunction:
    case Quon::Tooling::Kind::kBuiltin:
      return 3;  // Function
    case Quon::Tooling::Kind::kModule:
      return 9;  // Module
    case Quon::Tooling::Kind::kKeyword:
      return 14;  // Keyword
    case Quon::Tooling::Kind::kValue:
      break;
  }
  return 6;  // Variable
}

// A tag whose offset and extent are both the largest 32-bit value stands for no place. Test for it
// before using the offset, which would otherwise be taken for a real one.
bool NoPosition(Quon::Tag const& tag) {
  return tag.GetOffset() == 0xFFFFFFFFu && tag.GetExtent() == 0xFFFFFFFFu;
}

}  // namespace

// `at` and `get` throw a `Json::exception` when a member is missing or has the wrong type;
// `Handle` turns that into an invalid params answer, so nothing is checked here.
std::size_t Server::OffsetOf(Document const& document, Json const& position) const {
  LineMap const lines(document.text);
  return lines.ToOffset(Position{position.at("line").get<std::uint32_t>(),
                                 position.at("character").get<std::uint32_t>()},
                        encoding_);
}

Json Server::RangeOf(std::string_view text, std::size_t offset, std::size_t extent) const {
  LineMap const lines(text);
  Position const start = lines.ToPosition(offset, encoding_);
  // `extent` is the offset where the range ends, not a length. One that lies before the start
  // gives an empty range: offset 10 with extent 4 ends at 10.
  Position const end = lines.ToPosition(std::max(offset, extent), encoding_);
  return {{"start", {{"line", start.line}, {"character", start.character}}},
          {"end", {{"line", end.line}, {"character", end.character}}}};
}

Json Server::RangeOf(std::string_view text, Quon::Tag const& tag) const {
  // Without a place the range is the empty one at the start of the text.
  if (NoPosition(tag)) return RangeOf(text, 0, 0);
  return RangeOf(text, tag.GetOffset(), tag.GetExtent());
}

bool Server::TextOf(std::string const& path, std::string& text) const {
  // An open document wins over the file on disk, because the editor's text may hold unsaved
  // changes and positions must fit what the editor shows.
  if (Document const* open = documents_.FindPath(path)) {
    text = open->text;
    return true;
  }
  std::string problem;
  return examples::ReadSourceFile(path, text, problem);
}

void Server::Compile(Document& document) {
  document.dirty = false;
  // The old compile goes first, so that when no plug-in is found `Publish` sees no entry and
  // reports the reason instead of old diagnostics.
  compilations_.erase(document.uri);
  std::string problem;
  // A document without a path is matched to a language by its URI.
  Plugin* plugin = languages_.For(document.path.empty() ? document.uri : document.path, problem);
  if (plugin) {
    compilations_[document.uri] = std::make_unique<Compilation>(
        *plugin, document.path, document.text, languages_, documents_, budget_);
    sources_[document.uri] = plugin->name();
  } else {
    // With no plug-in, the entry holds the reason rather than a language name. `Publish` tells the
    // two apart by whether a compile exists, so both maps must be set before it runs.
    sources_[document.uri] = problem;
  }
  Publish(document);
}

void Server::Publish(Document const& document) {
  // An explicit array, because a default `Json` is null: a compile without errors must send an
  // empty list, which clears what the editor showed before.
  Json diagnostics = Json::array();
  auto found = compilations_.find(document.uri);
  if (found == compilations_.end()) {
    // No plug-in: say why, once, where the editor shows it.
    diagnostics.push_back({{"range", RangeOf(document.text, 0, 0)},
                           {"severity", kInformation},
                           {"source", "quon-lsp"},
                           {"message", sources_[document.uri]}});
  } else {
    std::string const& source = sources_[document.uri];
    for (Diagnostic const& diagnostic : found->second->diagnostics()) {
      Json item = {{"range", diagnostic.whole
                                 ? RangeOf(document.text, 0, 0)
                                 : RangeOf(document.text, diagnostic.offset, diagnostic.extent)},
                   {"severity", kError},
                   {"source", source},
                   {"message", diagnostic.message}};
      // Code 0 means the diagnostic has no code of its own, so the member is left out.
      if (diagnostic.code != 0) item["code"] = diagnostic.code;
      Json related = Json::array();
      for (Diagnostic::Related const& note : diagnostic.related) {
        // An empty path means the note is about this document. Otherwise the offsets belong to the
        // other file's text, kept in the note, and must be converted with that text.
        bool const here = note.place.path.empty();
        std::string_view const text = here ? std::string_view(document.text) : note.place.text;
        Json const range = note.place.whole ? RangeOf(text, 0, 0)
                                            : RangeOf(text, note.place.offset, note.place.extent);
        related.push_back(
            {{"location",
              {{"uri", here ? document.uri : UriOfPath(note.place.path)}, {"range", range}}},
             {"message", note.message}});
      }
      if (!related.empty()) item["relatedInformation"] = std::move(related);
      diagnostics.push_back(std::move(item));
    }
  }
  Send(Notification(
      "textDocument/publishDiagnostics",
      {{"uri", document.uri}, {"version", document.version}, {"diagnostics", diagnostics}}));
}

// On success both the result and `compilation` are set; otherwise the result is null, so callers
// need to test only the document before they use the compile.
Document* Server::Compiled(Json const& params, Compilation*& compilation) {
  Document* document = documents_.Find(params.at("textDocument").at("uri").get<std::string>());
  compilation = nullptr;
  if (!document) return nullptr;
  // `Handle` compiles the changed documents before a request; the check here means a handler does
  // not depend on that to get a current compile.
  if (document->dirty) Compile(*document);
  auto found = compilations_.find(document->uri);
  if (found != compilations_.end()) compilation = found->second.get();
  return compilation ? document : nullptr;
}

Json Server::Symbols(Json const& params) {
  Compilation* compilation = nullptr;
  Document* document = Compiled(params, compilation);
  std::vector<Quon::Tooling::Symbol> symbols;
  // The order matters: `compilation` is null when `document` is. The returned `nullptr` becomes a
  // JSON null, which differs from the empty array for a document without symbols.
  if (!document || !compilation->Symbols(symbols)) return nullptr;
  Json answer = Json::array();
  for (Quon::Tooling::Symbol const& symbol : symbols) {
    Json const range = RangeOf(document->text, symbol.span);
    // The name's range lies inside the definition's, as the protocol asks.
    bool const inside = !NoPosition(symbol.name_span) && !NoPosition(symbol.span) &&
                        symbol.name_span.GetOffset() >= symbol.span.GetOffset() &&
                        symbol.name_span.GetExtent() <= symbol.span.GetExtent();
    // The protocol does not allow an empty name, so a fixed text takes its place.
    Json item = {{"name", symbol.name.empty() ? std::string("(unnamed)") : symbol.name},
                 {"kind", SymbolKind(symbol.kind)},
                 {"range", range},
                 {"selectionRange", inside ? RangeOf(document->text, symbol.name_span) : range}};
    if (!symbol.type.empty()) item["detail"] = symbol.type;
    answer.push_back(std::move(item));
  }
  return answer;
}

Json Server::Hover(Json const& params) {
  Compilation* compilation = nullptr;
  Document* document = Compiled(params, compilation);
  if (!document) return nullptr;
  Quon::Tag use;
  Quon::Tooling::Symbol symbol;
  // `use` is the place in this document that the position falls on, and `symbol` is what it refers
  // to, which may lie in another file.
  if (!compilation->Resolve(OffsetOf(*document, params.at("position")), use, symbol)) {
    return nullptr;
  }
  // A symbol `f` of type `int` reads "f: int"; without a type only the name is shown.
  std::string signature = symbol.name;
  if (!symbol.type.empty()) signature += ": " + symbol.type;
  std::string where;
  std::string const file = std::filesystem::path(symbol.path).filename().string();
  // Starts as this document's text, which is right when the symbol has no path. Otherwise `TextOf`
  // replaces it below, and if that fails the hover leaves out where the symbol is defined.
  std::string text = document->text;
  if (symbol.kind == Quon::Tooling::Kind::kBuiltin) {
    where = "a builtin";
  } else if (NoPosition(symbol.name_span)) {
    where = symbol.kind == Quon::Tooling::Kind::kModule ? "the module " + file : "";
  } else if (symbol.path.empty() || TextOf(symbol.path, text)) {
    std::uint32_t const line =
        LineMap(text).ToPosition(symbol.name_span.GetOffset(), encoding_).line + 1;
    where = "defined on line " + std::to_string(line) + (symbol.path.empty() ? "" : " of " + file);
  }
  std::string value = markdown_ ? "```\n" + signature + "\n```" : signature;
  // Markdown needs a blank line to start a new paragraph after the code block; in plain text one
  // line end is enough.
  if (!where.empty()) value += (markdown_ ? "\n\n" : "\n") + where;
  return {{"contents", {{"kind", markdown_ ? "markdown" : "plaintext"}, {"value", value}}},
          {"range", RangeOf(document->text, use)}};
}

Json Server::Definition(Json const& params) {
  Compilation* compilation = nullptr;
  Document* document = Compiled(params, compilation);
  if (!document) return nullptr;
  Quon::Tag use;
  Quon::Tooling::Symbol symbol;
  // There is nowhere to go for a builtin, or for a symbol of this document without a place. A
  // symbol with a path but no place, such as a module, passes and leads to the start of its file.
  if (!compilation->Resolve(OffsetOf(*document, params.at("position")), use, symbol) ||
      symbol.kind == Quon::Tooling::Kind::kBuiltin ||
      (symbol.path.empty() && NoPosition(symbol.name_span))) {
    return nullptr;
  }
  if (symbol.path.empty()) {
    return {{"uri", document->uri}, {"range", RangeOf(document->text, symbol.name_span)}};
  }
  std::string text;
  // Without a place the file is not read: `text` stays empty and `RangeOf` uses offset 0. With
  // one, the text is needed to turn offsets into lines, so an unreadable file gives no answer.
  if (!NoPosition(symbol.name_span) && !TextOf(symbol.path, text)) return nullptr;
  return {{"uri", UriOfPath(symbol.path)}, {"range", RangeOf(text, symbol.name_span)}};
}

Json Server::Completion(Json const& params) {
  Compilation* compilation = nullptr;
  Document* document = Compiled(params, compilation);
  std::vector<Quon::Tooling::Symbol> completions;
  // As in `Symbols`, the document is tested first because the compile is null without it. The
  // position is read only after that, so a document that has no compile gets null even when the
  // position is malformed.
  if (!document ||
      !compilation->Completions(OffsetOf(*document, params.at("position")), completions)) {
    return nullptr;
  }
  Json items = Json::array();
  for (Quon::Tooling::Symbol const& symbol : completions) {
    Json item = {{"label", symbol.name}, {"kind", CompletionKind(symbol.kind)}};
    if (!symbol.type.empty()) item["detail"] = symbol.type;
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace quon_lsp
