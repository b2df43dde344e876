// SPDX-License-Identifier: MIT
// One language plug-in as the server uses it: a handle on the loaded
// plug-in (quon/host.h), its library object and, when it offers one, its
// tooling service (quon/plugin.h states the contract). Every call into it
// goes through `Call`, so that nothing it throws ends the server.
#ifndef QUON_LSP_LANGUAGE_PLUGIN_H
#define QUON_LSP_LANGUAGE_PLUGIN_H

#include <quon/host.h>
#include <quon/plugin.h>

#include <iostream>
#include <memory>
#include <new>
#include <string>

namespace quon_lsp {

class Plugin {
 public:
  // The plug-in that `handle` holds, called `name` (its language's): asks
  // for its library object and tooling. Null, with `problem` saying why,
  // when it gives no library object.
  static std::unique_ptr<Plugin> Of(Quon::Plugin handle, std::string name, std::string& problem);
  // A language linked into the program, named `name`: takes a reference on
  // `library` (and its tooling, when it has one).
  static std::unique_ptr<Plugin> Of(Quon::Library& library, std::string name);
  // Gives back the tooling and the library object, and the handle (the
  // last one unloads the plug-in): everything made by its interpreters must
  // be gone by then.
  ~Plugin();
  Plugin(Plugin const&) = delete;
  Plugin& operator=(Plugin const&) = delete;

  // The language's name ("Qn"), the source of its diagnostics.
  std::string const& name() const { return name_; }
  Quon::Library& library() const { return *library_; }
  // Null when the plug-in offers no tooling.
  Quon::Tooling* tooling() const { return tooling_; }
  // True once a call threw something other than a diagnostic or a lack of
  // memory: the plug-in is not called again.
  bool broken() const { return broken_; }

  // Runs `call()`, a call named `what`, into the plug-in. True when it
  // returned; otherwise `problem` says what it threw, and on standard error
  // too when it was more than a diagnostic.
  template <class Function>
  bool Call(char const* what, std::string& problem, Function&& call) {
    if (broken_) {
      problem = "the plug-in " + name_ + " failed before and is not called again";
      return false;
    }
    try {
      call();
      return true;
    } catch (Quon::Error const& error) {
      problem = Quon::MessageOf(error);
    } catch (std::bad_alloc const&) {
      problem = "out of memory";
    } catch (std::exception const& error) {
      Break(what, error.what(), problem);
    } catch (...) {
      Break(what, "an exception of an unknown type", problem);
    }
    return false;
  }

  // `Call` as the guard of quon/host.h's operations.
  struct Guard {
    Plugin& plugin;
    std::string& problem;
    template <class Function>
    bool operator()(char const* what, Function&& call) const {
      return plugin.Call(what, problem, std::forward<Function>(call));
    }
  };

 private:
  explicit Plugin(std::string name) : name_(std::move(name)) {}
  void Break(char const* what, char const* thrown, std::string& problem);
  // Asks the library object for its tooling.
  void FindTooling();

  std::string name_;
  Quon::Plugin handle_;  // empty for a language linked in
  Quon::Library* library_ = nullptr;
  bool own_reference_ = false;  // on `library_`; the handle holds it otherwise
  Quon::Tooling* tooling_ = nullptr;
  bool broken_ = false;
};

}  // namespace quon_lsp

#endif  // QUON_LSP_LANGUAGE_PLUGIN_H
