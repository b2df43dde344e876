// SPDX-License-Identifier: MIT
// Loading a language plug-in.
#include "plugin.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>

#include "plugin_abi.h"

namespace quon_run {

Plugin::~Plugin() {
  if (interpreter_) interpreter_->Detach();
  if (library_) library_->Release();
  if (handle_) dlclose(handle_);
}

bool Plugin::Load(std::string const& path, std::string& problem) {
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    char const* reason = dlerror();
    problem = "cannot load plug-in: " + std::string(reason ? reason : path);
    return false;
  }
  auto version = reinterpret_cast<VersionEntry>(dlsym(handle_, kVersionEntry));
  auto entry = reinterpret_cast<LibraryEntry>(dlsym(handle_, kLibraryEntry));
  if (!version || !entry) {
    problem = "'" + path + "' is not a Quon plug-in: it has no " +
              (version ? kLibraryEntry : kVersionEntry) + " entry point";
    return false;
  }
  int major = version();
  if (major != QUON_VERSION_MAJOR) {
    problem = "plug-in '" + path + "' was built for Quon major version " + std::to_string(major) +
              ", but this host uses major version " + std::to_string(QUON_VERSION_MAJOR);
    return false;
  }
  Quon::Library* offered = entry();
  if (!offered) {
    problem = "plug-in '" + path + "' gave no library object";
    return false;
  }
  void* object = nullptr;
  HRESULT result = offered->QueryInterface(Quon::Library::GetInterfaceID(), &object);
  offered->Release();
  if (result != S_OK || !object) {
    problem = "plug-in '" + path + "' does not implement the Quon library interface";
    return false;
  }
  library_ = static_cast<Quon::Library*>(object);
  interpreter_ = library_->NewInterpreter();
  if (!interpreter_) {
    problem = "plug-in '" + path + "' gave no interpreter";
    return false;
  }
  return true;
}

std::string DefaultPluginPath(std::string const& relative) {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return relative;
  return (self.parent_path() / relative).lexically_normal().string();
}

}  // namespace quon_run
