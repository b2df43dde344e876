// SPDX-License-Identifier: MIT
// Where the imports of a document's compile come from: the text of an open
// document first (what the editor shows, saved or not), else the file. Each
// imported module is compiled and executed once per compile, by the plug-in
// of its extension, with an interpreter that imports through the same
// loader, so imports between languages work as they do for a file.
#ifndef QUON_LSP_LANGUAGE_LOADER_H
#define QUON_LSP_LANGUAGE_LOADER_H

#include <quon/plugin.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "documents/documents.h"
#include "language/diagnostic.h"
#include "language/languages.h"

namespace quon_lsp {

// Counted, as every loader; the compile that made it calls `Clear` before it
// lets go, since the interpreters it holds hold it in turn.
class DocumentLoader final : public Quon::Loader {
 public:
  // An import of the module compiled that the loader refused because the
  // module it named did not compile or run: the import's text and that
  // module's errors, in the order of the refusals.
  struct Failure {
    std::string import;
    std::vector<Diagnostic::Related> errors;
  };

  // Serves the compile of the module at `root` (empty when it is no file),
  // which its imports may not import again.
  DocumentLoader(Languages& languages, Documents const& documents, Budget const& budget,
                 std::string root);

  Quon::Module* Load(Quon::Module const& importer, Substring<char const> import,
                     Quon::Error& refusal) override;

  std::vector<Failure> const& failures() const { return failures_; }
  // True when the compile loaded (or looked for) the module at `path`.
  bool Loaded(std::string const& path) const {
    return loaded_.count(path) > 0 || sought_.count(path) > 0;
  }
  // Gives back every module loaded and its interpreter.
  void Clear();

 private:
  struct Module {
    Plugin* plugin = nullptr;
    Quon::Handle<Quon::Interpreter> interpreter;
    Quon::Handle<Quon::Module> module;
    bool failed = false;
    std::vector<Diagnostic::Related> errors;  // when it failed
  };
  // The file an import names, or empty.
  std::string Find(Quon::Module const& importer, std::string const& import);
  bool TextOf(std::string const& path, std::string& text) const;

  Languages& languages_;
  Documents const& documents_;
  Budget const& budget_;
  std::vector<std::string> loading_;      // the modules being loaded, outermost first
  std::map<std::string, Module> loaded_;  // by path
  std::vector<Failure> failures_;
  std::set<std::string> sought_;  // the files imports looked for
};

// A new interpreter of `plugin` with the budgets set, importing through
// `loader` when the plug-in can (then `*loading` becomes true, when given);
// null, with `problem`, when it gave none.
Quon::Handle<Quon::Interpreter> NewInterpreter(Plugin& plugin, Quon::Loader& loader,
                                               Budget const& budget, std::string& problem,
                                               bool* loading = nullptr);

}  // namespace quon_lsp

#endif  // QUON_LSP_LANGUAGE_LOADER_H
