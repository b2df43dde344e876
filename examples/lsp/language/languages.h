// SPDX-License-Identifier: MIT
// Which plug-in compiles a document: by the extension of its path, each
// plug-in loaded once, on first use, from the plug-in folder installed next
// to the server (as quon-run finds them) or from a path given on the
// command line.
#ifndef QUON_LSP_LANGUAGE_LANGUAGES_H
#define QUON_LSP_LANGUAGE_LANGUAGES_H

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "language/plugin.h"

namespace quon_lsp {

class Languages {
 public:
  Languages();
  // Makes files ending in `extension` (".qn") compiled by `plugin`: a name
  // of the plug-in folder ("quon-lang") or, with a '/', a file.
  void Add(std::string extension, std::string plugin);
  // Makes files ending in `extension` compiled by a language linked into the
  // program.
  void Add(std::string extension, std::unique_ptr<Plugin> linked);

  // The plug-in for `path`, loaded now if need be; null, with `problem`
  // saying why, when there is none or it cannot be loaded.
  Plugin* For(std::string_view path, std::string& problem);
  // True when any of the known plug-ins offers tooling (loading them all).
  bool AnyTooling();

 private:
  Plugin* Loaded(std::string const& plugin, std::string& problem);

  std::map<std::string, std::string> extensions_;          // extension to plug-in
  std::map<std::string, std::unique_ptr<Plugin>> loaded_;  // by plug-in; null: failed
  std::map<std::string, std::string> problems_;            // why each failed one did
};

}  // namespace quon_lsp

#endif  // QUON_LSP_LANGUAGE_LANGUAGES_H
