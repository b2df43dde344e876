// SPDX-License-Identifier: MIT
// Compiling a document and asking its plug-in's tooling about it.
#include "language/compilation.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

namespace quon_lsp {

namespace {

// Compiles one document through its plug-in and keeps the interpreter and module for later
// questions. The constructor makes the interpreter, gives the module its text and compiles it;
// when the compile fails, `Collect` turns the module's errors into diagnostics, and when a call
// into the plug-in itself fails, `Fail` records that instead. `Symbols`, `Resolve` and
// `Completions` then put their questions to the tooling with the same interpreter and module.
bool NoPosition(Quon::Error const& error) {
  return error.GetOffset() == 0xFFFFFFFFu && error.GetExtent() == 0xFFFFFFFFu;
}

}  // namespace

Compilation::Compilation(Plugin& plugin, std::string const& path, std::string const& text,
                         Languages& languages, Documents const& documents, Budget const& budget)
    : plugin_(plugin),
      loader_(Quon::Adopt(new DocumentLoader(languages, documents, budget, path))) {
  std::string problem;
  interpreter_ = NewInterpreter(plugin_, *loader_, budget, problem, &loading_);
  // Returning here leaves `module_` null as well, so the queries need to test only `interpreter_`
  // before they use both.
  if (!interpreter_) {
    Fail(problem);
    return;
  }
  std::string const name = std::filesystem::path(path).stem().string();
  module_ = Quon::Adopt(new Quon::Module(path.empty() ? "document" : name, path));
  module_->SetText(text);
  bool compiled = false;
  // Two results are kept apart: `Call` tells whether the call went through, `compiled` whether the
  // module compiled. A document with errors gives true and false, and goes on to `Collect`.
  if (!plugin_.Call("Compile", problem, [&] { compiled = interpreter_->Compile(*module_); })) {
    Fail(problem);
    return;
  }
  if (!plugin_.Call("GetErrors", problem, [&] {
        if (!compiled) Collect();
      })) {
    // `Collect` may have stopped halfway; its partial list is dropped so that the failure stands
    // alone.
    diagnostics_.clear();
    Fail(problem);
  }
}

Compilation::~Compilation() {
  // Whatever the plug-in throws while it gives back the module's state is
  // no longer anyone's business.
  std::string ignored;
  // The module goes first, then its interpreter, then what the loader holds. Each reset has a
  // `Call` of its own, so that a failure in the first does not skip the second.
  plugin_.Call("Detach", ignored, [&] { module_.reset(); });
  plugin_.Call("Detach", ignored, [&] { interpreter_.reset(); });
  loader_->Clear();
}

void Compilation::Fail(std::string const& message) {
  Diagnostic diagnostic;
  diagnostic.whole = true;
  diagnostic.message = message.empty() ? "the compile failed and said nothing" : message;
  diagnostics_.push_back(std::move(diagnostic));
}

// Goes through the module's errors in order and makes a diagnostic of each own error with a code;
// the rest become related places. An import's error 5, an own error 7 and an own note (code 0)
// give one diagnostic, 7, with the import's error and the note as its related places.
void Compilation::Collect() {
  Quon::Module* const module = module_.get();
  std::vector<DocumentLoader::Failure> const& failures = loader_->failures();
  std::size_t next_failure = 0;
  std::vector<Diagnostic::Related> elsewhere;  // waits for the next own error
  for (Quon::Error const& error : module->GetErrors()) {
    auto const* source = static_cast<Quon::Module const*>(error.GetHandle());
    // An error without a source module counts as the document's own.
    bool const own = !source || source == module;
    if (own && error.GetCode() != 0) {
      Diagnostic diagnostic;
      diagnostic.whole = NoPosition(error);
      diagnostic.offset = diagnostic.whole ? 0 : error.GetOffset();
      diagnostic.extent = diagnostic.whole ? 0 : error.GetExtent();
      diagnostic.code = error.GetCode();
      diagnostic.message = Quon::MessageOf(error);
      diagnostic.related = std::move(elsewhere);
      // A moved-from vector has an unspecified content, so it is emptied before it gathers again.
      elsewhere.clear();
      // An import that the loader refused because its module failed (the
      // error's span holds the import's text): that module's own errors.
      Substring<char const> const text = module->GetText();
      std::string_view const span =
          diagnostic.whole || diagnostic.offset >= text.size()
              ? std::string_view()
              : std::string_view(text.begin() + diagnostic.offset,
                                 std::min<std::size_t>(diagnostic.extent, text.size()) -
                                     std::min<std::size_t>(diagnostic.offset, diagnostic.extent));
      // An error takes at most one failure, the first whose import text or file stem appears in
      // its span. The search for the next error starts after that one, so no failure is attached
      // twice.
      for (std::size_t i = next_failure; i < failures.size(); ++i) {
        std::string const stem = std::filesystem::path(failures[i].import).stem().string();
        bool const named = (!failures[i].import.empty() &&
                            span.find(failures[i].import) != std::string_view::npos) ||
                           (!stem.empty() && span.find(stem) != std::string_view::npos);
        if (!named) continue;
        for (auto const& related : failures[i].errors) diagnostic.related.push_back(related);
        next_failure = i + 1;
        break;
      }
      diagnostics_.push_back(std::move(diagnostic));
      continue;
    }
    Diagnostic::Related related = RelatedOf(error, own ? nullptr : source);
    // A note tells more of the error before it.
    if (error.GetCode() == 0 && !diagnostics_.empty() && elsewhere.empty()) {
      diagnostics_.back().related.push_back(std::move(related));
      continue;
    }
    elsewhere.push_back(std::move(related));
  }
  // Errors of imports with no own error after them go to the last diagnostic; `Fail` first makes
  // one for the whole module if there is none.
  if (!elsewhere.empty()) {
    if (diagnostics_.empty()) Fail("the module's imports have errors");
    for (auto& related : elsewhere) diagnostics_.back().related.push_back(std::move(related));
  }
  // Keeps a failed compile from looking like a clean one.
  if (diagnostics_.empty()) Fail("the plug-in could not compile the module and reported no error");
}

bool Compilation::Symbols(std::vector<Quon::Tooling::Symbol>& symbols) {
  Quon::Tooling* const tooling = plugin_.tooling();
  if (!tooling || !interpreter_) return false;
  bool answered = false;
  std::string problem;
  // `Call` has to stay on the left of the `&&`, since `answered` is set only while it runs.
  return plugin_.Call("GetSymbols", problem, [&] {
    answered = tooling->GetSymbols(*interpreter_, *module_, symbols);
  }) && answered;
}

bool Compilation::Resolve(std::size_t offset, Quon::Tag& use, Quon::Tooling::Symbol& symbol) {
  Quon::Tooling* const tooling = plugin_.tooling();
  // The tooling takes an `unsigned`: a larger offset would wrap in the cast, and 0xFFFFFFFF
  // belongs to the mark for no position.
  if (!tooling || !interpreter_ || offset > 0xFFFFFFFEu) return false;
  bool answered = false;
  std::string problem;
  return plugin_.Call("Resolve", problem, [&] {
    answered =
        tooling->Resolve(*interpreter_, *module_, static_cast<unsigned>(offset), use, symbol);
  }) && answered;
}

bool Compilation::Completions(std::size_t offset, std::vector<Quon::Tooling::Symbol>& completions) {
  Quon::Tooling* const tooling = plugin_.tooling();
  if (!tooling || !interpreter_ || offset > 0xFFFFFFFEu) return false;
  bool answered = false;
  std::string problem;
  return plugin_.Call("GetCompletions", problem, [&] {
    answered = tooling->GetCompletions(*interpreter_, *module_, static_cast<unsigned>(offset),
                                       completions);
  }) && answered;
}

}  // namespace quon_lsp
