// SPDX-License-Identifier: MIT
// What quon-run expects of a language plug-in: two C entry points.
//
// A plug-in is a shared object that exports exactly these two functions, with
// C linkage and default visibility, and keeps everything else hidden:
//
//   extern "C" int quon_plugin_version(void);
//   extern "C" Quon::Library* quon_plugin_library(void);
//
// `quon_plugin_version` returns the QUON_VERSION_MAJOR that the plug-in was
// built with. The host calls it first and refuses a plug-in of another major
// version before it calls anything else of it. `quon_plugin_library` returns
// the plug-in's library object with one reference for the caller (given back
// with `Release`), or null; the host then asks that object for
// `Quon::Library::GetInterfaceID()` through `QueryInterface` and takes its
// interpreter from `NewInterpreter`.
#ifndef QUON_RUN_PLUGIN_ABI_H
#define QUON_RUN_PLUGIN_ABI_H

#include <quon/quon.h>

extern "C" {
int quon_plugin_version(void);
Quon::Library* quon_plugin_library(void);
}

namespace quon_run {

// The symbol names that the host looks up with dlsym.
inline constexpr char kVersionEntry[] = "quon_plugin_version";
inline constexpr char kLibraryEntry[] = "quon_plugin_library";

using VersionEntry = int (*)();
using LibraryEntry = Quon::Library* (*)();

}  // namespace quon_run

#endif  // QUON_RUN_PLUGIN_ABI_H
