// SPDX-License-Identifier: MIT
// One compile of a document's text by its plug-in, and the questions the
// editor asks about it. Each compile has an interpreter of its own, so that
// the imports it reads are read afresh; it lives until the document is
// compiled again or closed, so that the tooling's answers come from it.
#ifndef QUON_LSP_LANGUAGE_COMPILATION_H
#define QUON_LSP_LANGUAGE_COMPILATION_H

#include <quon/plugin.h>

#include <cstddef>
#include <string>
#include <vector>

#include "language/diagnostic.h"
#include "language/loader.h"
#include "language/plugin.h"

namespace quon_lsp {

class Compilation {
 public:
  // Compiles `text` as the module at `path` (empty for a document that is
  // no file) with a new interpreter of `plugin`, which must outlive it, as
  // must `languages`, `documents` and `budget`: its imports come from the
  // open `documents` first, through the host's loader (a plug-in that
  // cannot import through one reads its imports itself).
  Compilation(Plugin& plugin, std::string const& path, std::string const& text,
              Languages& languages, Documents const& documents, Budget const& budget);
  ~Compilation();
  Compilation(Compilation const&) = delete;
  Compilation& operator=(Compilation const&) = delete;

  std::vector<Diagnostic> const& diagnostics() const { return diagnostics_; }
  // True when the module at `path` was among the imports the server served.
  // True when the plug-in reads its imports itself, so that `Imported`
  // knows nothing of them.
  bool Guessing() const { return !loading_; }
  bool Imported(std::string const& path) const { return loader_->Loaded(path); }

  // The tooling's answers (quon/plugin.h); false when the plug-in has no
  // tooling or no answer, or the call failed.
  bool Symbols(std::vector<Quon::Tooling::Symbol>& symbols);
  bool Resolve(std::size_t offset, Quon::Tag& use, Quon::Tooling::Symbol& symbol);
  bool Completions(std::size_t offset, std::vector<Quon::Tooling::Symbol>& completions);

 private:
  void Collect();
  void Fail(std::string const& message);

  Plugin& plugin_;
  Quon::Handle<DocumentLoader> loader_;
  Quon::Handle<Quon::Interpreter> interpreter_;
  bool loading_ = false;               // the interpreter imports through `loader_`
  Quon::Handle<Quon::Module> module_;  // given back before the interpreter
  std::vector<Diagnostic> diagnostics_;
};

}  // namespace quon_lsp

#endif  // QUON_LSP_LANGUAGE_COMPILATION_H
