// SPDX-License-Identifier: MIT
// A language plug-in loaded as a host loads it: the shared object opened with
// dlopen and its library object taken from the entry point, both given back
// when this goes (the library first, then the object).
//
//   quon_test::LoadedPlugin plugin(QUON_TEST_PLUGIN);
//   ASSERT_NE(plugin.library(), nullptr) << plugin.problem();
#ifndef QUON_TESTS_SUPPORT_LOADED_PLUGIN_H
#define QUON_TESTS_SUPPORT_LOADED_PLUGIN_H

#include <dlfcn.h>
#include <quon/plugin.h>

#include <string>

namespace quon_test {

class LoadedPlugin {
 public:
  explicit LoadedPlugin(char const* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
    if (!handle) {
      problem_ = dlerror();
      return;
    }
    auto const entry =
        reinterpret_cast<Quon::PluginLibraryFunction>(dlsym(handle, Quon::PluginLibrarySymbol));
    if (!entry) {
      problem_ = std::string(path) + " has no library entry point";
      return;
    }
    library_ = entry();
    if (!library_) problem_ = std::string(path) + " made no library object";
  }
  LoadedPlugin(LoadedPlugin const&) = delete;
  LoadedPlugin& operator=(LoadedPlugin const&) = delete;
  ~LoadedPlugin() {
    if (library_) library_->Release();
    if (handle) dlclose(handle);
  }

  // The plug-in's library object, borrowed; null when loading failed.
  Quon::Library* library() const { return library_; }
  // Why loading failed; empty when it did not.
  std::string const& problem() const { return problem_; }

 private:
  void* handle;
  Quon::Library* library_ = nullptr;
  std::string problem_;
};

}  // namespace quon_test

#endif  // QUON_TESTS_SUPPORT_LOADED_PLUGIN_H
