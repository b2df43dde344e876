// SPDX-License-Identifier: MIT
// Which plug-in compiles each input of quon-run: the one `--plugin` names,
// else the plug-in of the plug-in folder that declares the file's extension
// (quon/host.h's registry; the default plug-in first among those that
// declare it), else, for standard input, -e texts and files without an
// extension, the default plug-in (Qn). And the listings of --version and
// --languages.
#ifndef QUON_RUN_LANGUAGES_H
#define QUON_RUN_LANGUAGES_H

#include <quon/host.h>

#include <iosfwd>
#include <string>
#include <vector>

#include "options.h"

namespace quon_run {

// The plug-ins that a run needs.
struct Selection {
  // The plug-ins' files, each once, in the order of first use.
  std::vector<std::string> paths;
  // For each path, the handle that the registry opened on it, or an empty
  // one when it was not opened yet.
  std::vector<Quon::Plugin> opened;
  // For each input, its plug-in's index in `paths`.
  std::vector<std::size_t> inputs;
  // The index of the plug-in of the interactive session, when there is one.
  std::size_t session = 0;
};

// Chooses the plug-in of each input of `options`, and of its session. On
// failure says why in `problem` (a whole sentence) and returns false.
bool Select(Options const& options, Selection& selection, std::string& problem);

// Writes a line for the plug-in `--plugin` names, else for every plug-in of
// the folder: "plug-in NAME VERSION, for Quon MAJOR (PATH)". Problems go to
// `errors`; returns the exit status.
int PrintPlugins(Options const& options, std::ostream& out, std::ostream& errors);

// Writes a line for every language of the plug-in `--plugin` names, else of
// every plug-in of the folder: "NAME: .EXT ..., from PATH", with " (the
// default)" after the default plug-in's. Problems go to `errors`; returns
// the exit status.
int PrintLanguages(Options const& options, std::ostream& out, std::ostream& errors);

}  // namespace quon_run

#endif  // QUON_RUN_LANGUAGES_H
