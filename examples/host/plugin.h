// SPDX-License-Identifier: MIT
// Finding and loading a language plug-in: dlopen, the version handshake,
// the library object and its interpreter, each call guarded (quon/plugin.h
// states the contract).
#ifndef QUON_RUN_PLUGIN_H
#define QUON_RUN_PLUGIN_H

#include <quon/plugin.h>

#include <string>

#include "guard.h"

namespace quon_run {

// The file that a `--plugin` argument names: an argument with a '/' is a
// path (made absolute, so the dynamic loader never searches for it); any
// other is the name of a plug-in installed with quon-run, `libNAME.so` (or
// NAME itself when it ends in ".so") in the plug-in folder next to the
// executable. An empty argument names the default plug-in. Returns the empty
// string, and says why in `problem`, when there is no such installed plug-in.
std::string FindPlugin(std::string const& argument, std::string& problem);

// A loaded plug-in. Owns the shared object, one reference on its library
// object and one on the interpreter; gives them back, and unloads, when
// destroyed (so everything the interpreter made must be gone by then).
class Plugin {
 public:
  explicit Plugin(std::string path) : path_(std::move(path)) {}
  ~Plugin();
  Plugin(Plugin const&) = delete;
  Plugin& operator=(Plugin const&) = delete;

  // Loads the shared object and checks its major version; loading runs the
  // object's static constructors first, whatever its version. On failure says
  // why in `problem` (a whole sentence) and returns false; a call that threw
  // leaves `problem` empty, having been reported by `guard`.
  bool Open(Guard& guard, std::string& problem);
  // After `Open`: gets the library object and makes its interpreter, as
  // `Open` reports failures.
  bool Load(Guard& guard, std::string& problem);
  // Gives back the interpreter and, unless the plug-in is broken, the
  // library object, through `guard` (the destructor gives back what is left
  // and ignores what it throws).
  void Close(Guard& guard);

  std::string const& path() const { return path_; }
  // The Quon major version the plug-in was built for, after `Open`.
  int major() const { return major_; }
  // The plug-in's own name and version, or empty when it gives none.
  std::string About(Guard& guard) const;
  // The plug-in's optional interrupt entry point, after `Open`; null when it
  // has none.
  Quon::PluginInterruptFunction Interrupt() const;
  Quon::Interpreter* interpreter() const { return interpreter_.get(); }

 private:
  std::string path_;
  void* handle_ = nullptr;
  int major_ = -1;
  Quon::Library* library_ = nullptr;
  Quon::Handle<Quon::Interpreter> interpreter_;
};

}  // namespace quon_run

#endif  // QUON_RUN_PLUGIN_H
