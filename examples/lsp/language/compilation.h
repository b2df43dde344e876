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

#include "language/plugin.h"

namespace quon_lsp {

// What a plug-in may use while it compiles, as option texts: the memory
// budget in bytes (option 2, as quon-run passes it) and the time budget in
// milliseconds (option 3). A plug-in that takes neither is not bounded.
struct Budget {
  static constexpr unsigned kMemoryOption = 2;
  static constexpr unsigned kTimeOption = 3;
  std::string memory = "536870912";
  std::string time = "10000";
};

// A place in some module's text: its path (empty: the document compiled),
// a copy of the text the offsets are in, and the span, which `whole` says
// is the whole module.
struct Place {
  std::string path;
  std::string text;
  std::size_t offset = 0;
  std::size_t extent = 0;
  bool whole = false;
};

// One diagnostic of the document, at a place in its own text, with the
// notes (code 0) that follow it and the errors of other modules that led to
// it (an import's) as related places.
struct Diagnostic {
  struct Related {
    Place place;
    std::string message;
  };
  std::size_t offset = 0;
  std::size_t extent = 0;
  bool whole = false;
  unsigned code = 0;
  std::string message;
  std::vector<Related> related;
};

class Compilation {
 public:
  // Compiles `text` as the module at `path` (empty for a document that is
  // no file) with a new interpreter of `plugin`, which must outlive it.
  Compilation(Plugin& plugin, std::string const& path, std::string const& text,
              Budget const& budget);
  ~Compilation();
  Compilation(Compilation const&) = delete;
  Compilation& operator=(Compilation const&) = delete;

  std::vector<Diagnostic> const& diagnostics() const { return diagnostics_; }

  // The tooling's answers (quon/plugin.h); false when the plug-in has no
  // tooling or no answer, or the call failed.
  bool Symbols(std::vector<Quon::Tooling::Symbol>& symbols);
  bool Resolve(std::size_t offset, Quon::Tag& use, Quon::Tooling::Symbol& symbol);
  bool Completions(std::size_t offset, std::vector<Quon::Tooling::Symbol>& completions);

 private:
  void Collect();
  void Fail(std::string const& message);

  Plugin& plugin_;
  Quon::Handle<Quon::Interpreter> interpreter_;
  Quon::Handle<Quon::Module> module_;  // given back before the interpreter
  std::vector<Diagnostic> diagnostics_;
};

}  // namespace quon_lsp

#endif  // QUON_LSP_LANGUAGE_COMPILATION_H
