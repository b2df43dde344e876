// SPDX-License-Identifier: MIT
// Open documents as the imports of a plug-in that reads its imports itself
// but compiles each file once per interpreter, keeping the modules a host
// gave it by their paths (Qn does, as its interpreter.h says): the open
// documents that a document imports, directly or not, are compiled first by
// the document's interpreter, with the text the editor has, so that its
// imports find them there. What a file imports comes from the plug-in's
// tooling (the imports among its symbols, and where each leads), on a
// compile by an interpreter of its own.
#ifndef QUON_LSP_LANGUAGE_PRELOAD_H
#define QUON_LSP_LANGUAGE_PRELOAD_H

#include <quon/plugin.h>

#include <set>
#include <string>
#include <vector>

#include "documents/documents.h"
#include "language/diagnostic.h"
#include "language/plugin.h"

namespace quon_lsp {

struct Preloaded {
  // The open documents compiled, importers after what they import; given
  // back before the interpreter.
  std::vector<Quon::Handle<Quon::Module>> modules;
  // Every file that the document imports, directly or not.
  std::set<std::string> imports;
};

// Compiles, with `interpreter` (of `plugin`, which must have tooling), the
// open documents that the module at `root` with `text` imports, except
// those that import `root` again (whose compile would read `root` from its
// file). Nothing when no other document of `root`'s extension is open.
Preloaded Preload(Plugin& plugin, Quon::Interpreter& interpreter, std::string const& root,
                  std::string const& text, Documents const& documents, Budget const& budget);

}  // namespace quon_lsp

#endif  // QUON_LSP_LANGUAGE_PRELOAD_H
