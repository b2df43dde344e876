// SPDX-License-Identifier: MIT
// Loading a language plug-in.
#include "language.h"

#include <dlfcn.h>
#include <quon/plugin.h>

#include <filesystem>

namespace embed {

namespace {

// Where the plug-in called `name` is: a path as it is, a bare name as
// lib<name>.so in the plug-in folder, found from this program's own place
// as quon-run finds it (PREFIX/lib/quon beside PREFIX/bin when installed).
std::string Locate(std::string const& name) {
  if (name.find('/') != std::string::npos) return name;
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  std::filesystem::path folder = error ? std::filesystem::path(".") : self.parent_path();
  return (folder / QUON_EMBED_PLUGIN_DIR / ("lib" + name + ".so")).lexically_normal().string();
}

}  // namespace

Language::~Language() {
  interpreter_.reset();  // before the library object and the code it lives in
  if (library_) library_->Release();
  if (handle_) dlclose(handle_);
}

bool Language::Load(std::string const& name, std::string& problem) {
  std::string path = Locate(name);
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    problem = "cannot load the plug-in '" + name + "' (" + path + ")";
    return false;
  }
  auto version =
      reinterpret_cast<Quon::PluginVersionFunction>(dlsym(handle_, Quon::PluginVersionSymbol));
  auto entry =
      reinterpret_cast<Quon::PluginLibraryFunction>(dlsym(handle_, Quon::PluginLibrarySymbol));
  if (!version || !entry || version() != QUON_VERSION_MAJOR) {
    problem = "'" + path + "' is not a plug-in of this Quon version";
    return false;
  }
  Quon::Library* offered = entry();
  void* object = nullptr;
  if (offered && offered->QueryInterface(Quon::Library::GetInterfaceID(), &object) == S_OK) {
    library_ = static_cast<Quon::Library*>(object);
  }
  if (offered) offered->Release();
  if (library_) interpreter_ = Quon::Adopt(library_->NewInterpreter());
  if (!interpreter_) {
    problem = "the plug-in '" + path + "' gave no interpreter";
    return false;
  }
  return true;
}

}  // namespace embed
