// SPDX-License-Identifier: MIT
// Loading a language plug-in.
#include "language.h"

#include <dlfcn.h>

#include <filesystem>

namespace embed {

namespace {

// The plug-in's two entry points, with C linkage.
constexpr char kVersionSymbol[] = "quon_plugin_version";
constexpr char kLibrarySymbol[] = "quon_plugin_library";

// Where the plug-in called `name` is: a path as it is, a bare name as
// lib<name>.so in the plug-in folder, found from this program's own place.
std::string Locate(std::string const& name) {
  if (name.find('/') != std::string::npos) return name;
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  std::filesystem::path folder = error ? std::filesystem::path(".") : self.parent_path();
  return (folder / QUON_EMBED_PLUGIN_DIR / ("lib" + name + ".so")).lexically_normal().string();
}

}  // namespace

Language::~Language() {
  if (interpreter_) interpreter_->Detach();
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
  using Version = int (*)();
  using Entry = Quon::Library* (*)();
  auto version = reinterpret_cast<Version>(dlsym(handle_, kVersionSymbol));
  auto entry = reinterpret_cast<Entry>(dlsym(handle_, kLibrarySymbol));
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
  interpreter_ = library_ ? library_->NewInterpreter() : nullptr;
  if (!interpreter_) {
    problem = "the plug-in '" + path + "' gave no interpreter";
    return false;
  }
  return true;
}

}  // namespace embed
