// SPDX-License-Identifier: MIT
// Loading a language plug-in: dlopen, the version check, the library object
// and its interpreter.
#ifndef QUON_RUN_PLUGIN_H
#define QUON_RUN_PLUGIN_H

#include <quon/quon.h>

#include <string>

namespace quon_run {

// A loaded plug-in. Owns the shared object, one reference on its library
// object and one on the interpreter; gives them back, and unloads, when
// destroyed (so everything the interpreter made must be gone by then).
class Plugin {
 public:
  Plugin() = default;
  ~Plugin();
  Plugin(Plugin const&) = delete;
  Plugin& operator=(Plugin const&) = delete;

  // Loads the plug-in at `path` and makes its interpreter. On failure says
  // why in `problem` (a whole sentence) and returns false; nothing of the
  // plug-in is called before its major version is known to match.
  bool Load(std::string const& path, std::string& problem);

  Quon::Interpreter* interpreter() const { return interpreter_; }

 private:
  void* handle_ = nullptr;
  Quon::Library* library_ = nullptr;
  Quon::Interpreter* interpreter_ = nullptr;
};

// The plug-in built next to this program: `relative` resolved against the
// directory of the running executable.
std::string DefaultPluginPath(std::string const& relative);

}  // namespace quon_run

#endif  // QUON_RUN_PLUGIN_H
