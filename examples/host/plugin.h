// SPDX-License-Identifier: MIT
// The language plug-ins of quon-run: where they are, which one compiles a
// file, and each one loaded through the host helper (quon/host.h), every
// call into it guarded.
#ifndef QUON_RUN_PLUGIN_H
#define QUON_RUN_PLUGIN_H

#include <quon/host.h>

#include <string>

#include "guard.h"

namespace quon_run {

// The plug-in folder installed with quon-run, found from the executable's
// own place when first asked, the same answer after. Empty, with the reason
// in `problem`, when that place is unknown.
std::string PluginFolder(std::string& problem);

// The file that a `--plugin` argument names: an argument with a '/' is a
// path (made absolute, so the dynamic loader never searches for it); any
// other is the name of a plug-in installed with quon-run, `libNAME.so` (or
// NAME itself when it ends in ".so") in the plug-in folder. An empty
// argument names the default plug-in. Returns the empty string, and says why
// in `problem`, when there is no such installed plug-in.
std::string FindPlugin(std::string const& argument, std::string& problem);

// The calls of the host helper through `guard`, made for no module; none is
// made once the plug-in is broken.
struct Guarded {
  Guard& guard;
  template <class Call>
  bool operator()(char const* what, Call&& call) const {
    return !guard.broken() && guard(what, nullptr, call);
  }
};

// One plug-in in use: the helper's handle on it, the guard of every call
// into it, and its interpreter once loaded. The interpreter goes before the
// handle; everything the interpreter made must be gone before `Close`.
class Language {
 public:
  Language(std::string path, Reporter& reporter, std::ostream& errors)
      : path_(std::move(path)), guard_(path_, reporter, errors) {}
  Language(Language const&) = delete;
  Language& operator=(Language const&) = delete;

  // Loads the shared object and checks its major version, or takes
  // `opened`, a handle on it that the registry opened already. On failure
  // says why in `problem` (a whole sentence) and returns false; a call that
  // threw leaves `problem` empty, having been reported by the guard.
  bool Open(std::string& problem, Quon::Plugin opened = Quon::Plugin());
  // After `Open`: gets the library object and makes the interpreter, as
  // `Open` reports failures. The interpreter imports through `loader` when
  // the plug-in can; one that cannot imports as it always did, unless
  // `confined` (imports are restricted): then it is refused.
  bool Load(std::string& problem, Quon::Loader* loader = nullptr, bool confined = false);
  // Gives back the interpreter and, unless the plug-in is broken, the
  // library object, and unloads it.
  void Close();
  // Gives back the interpreter only.
  void DropInterpreter();

  std::string const& path() const { return path_; }
  Guard& guard() { return guard_; }
  Quon::Plugin const& plugin() const { return plugin_; }
  // The plug-in's optional interrupt entry point, after `Open`; null when it
  // has none.
  Quon::PluginInterruptFunction Interrupt() const {
    return reinterpret_cast<Quon::PluginInterruptFunction>(
        plugin_.FindSymbol(Quon::PluginInterruptSymbol));
  }
  Quon::Interpreter* interpreter() const { return interpreter_.get(); }
  // The plug-in's compile of texts read in pieces, after `Load`; null when
  // it offers none.
  Quon::Streaming* streaming() const { return streaming_; }

 private:
  std::string path_;
  Guard guard_;
  Quon::Plugin plugin_;
  Quon::Handle<Quon::Interpreter> interpreter_;
  Quon::Streaming* streaming_ = nullptr;  // a reference of ours
};

}  // namespace quon_run

#endif  // QUON_RUN_PLUGIN_H
