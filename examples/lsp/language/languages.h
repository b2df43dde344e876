// SPDX-License-Identifier: MIT
// Which plug-in compiles a document: the one of the plug-in folder
// installed next to the server (as quon-run finds them) that declares the
// extension of its path (quon/host.h's registry, scanned on first use),
// unless the command line named another for that extension.
#ifndef QUON_LSP_LANGUAGE_LANGUAGES_H
#define QUON_LSP_LANGUAGE_LANGUAGES_H

#include <quon/host.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "language/plugin.h"

namespace quon_lsp {

class Languages {
 public:
  // Makes files ending in `extension` (".qn") compiled by `plugin`: a name
  // of the plug-in folder ("quon-lang") or, with a '/', a file.
  void Add(std::string extension, std::string plugin);
  // Makes files ending in `extension` compiled by a language linked into the
  // program.
  void Add(std::string extension, std::unique_ptr<Plugin> linked);

  // The plug-in for `path`, loaded now if need be; null, with `problem`
  // saying why, when there is none or it cannot be used.
  Plugin* For(std::string_view path, std::string& problem);
  // True when any plug-in of the folder or named offers tooling.
  bool AnyTooling();

 private:
  // The registry of the plug-in folder, scanned once.
  Quon::PluginRegistry const& Registry();
  // The plug-in for `key` (an extension's plug-in argument, or a path),
  // opened once; null, with `problem`, when it cannot be used.
  Plugin* Use(std::string const& key, std::string& problem);

  std::map<std::string, std::string> named_;               // extension to plug-in argument
  std::map<std::string, std::unique_ptr<Plugin>> loaded_;  // by key; null: failed
  std::map<std::string, std::string> problems_;            // why each failed one did
  std::unique_ptr<Quon::PluginRegistry> registry_;
  std::string folder_;
};

}  // namespace quon_lsp

#endif  // QUON_LSP_LANGUAGE_LANGUAGES_H
