// SPDX-License-Identifier: MIT
// Loading a language plug-in.
#include "language/plugin.h"

#include <dlfcn.h>

#include <filesystem>

namespace quon_lsp {

std::unique_ptr<Plugin> Plugin::Load(std::string const& path, std::string& problem) {
  std::unique_ptr<Plugin> plugin(new Plugin(path));
  plugin->name_ = std::filesystem::path(path).stem().string();
  plugin->handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!plugin->handle_) {
    char const* reason = dlerror();
    problem = "cannot load plug-in: " + std::string(reason ? reason : path);
    return nullptr;
  }
  void* const handle = plugin->handle_;
  auto version =
      reinterpret_cast<Quon::PluginVersionFunction>(dlsym(handle, Quon::PluginVersionSymbol));
  auto entry =
      reinterpret_cast<Quon::PluginLibraryFunction>(dlsym(handle, Quon::PluginLibrarySymbol));
  auto about = reinterpret_cast<Quon::PluginAboutFunction>(dlsym(handle, Quon::PluginAboutSymbol));
  if (!version || !entry) {
    problem = "'" + path + "' is not a Quon plug-in";
    return nullptr;
  }
  int major = -1;
  if (!plugin->Call(Quon::PluginVersionSymbol, problem, [&] { major = version(); })) {
    return nullptr;
  }
  if (major != QUON_VERSION_MAJOR) {
    problem = "plug-in '" + path + "' was built for Quon major version " + std::to_string(major);
    return nullptr;
  }
  char const* said = nullptr;
  if (about && plugin->Call(Quon::PluginAboutSymbol, problem, [&] { said = about(); }) && said) {
    std::string const text(said);
    std::string const word = text.substr(0, text.find(' '));
    if (!word.empty()) plugin->name_ = word;
  }
  Quon::Library* offered = nullptr;
  if (!plugin->Call(Quon::PluginLibrarySymbol, problem, [&] { offered = entry(); })) {
    return nullptr;
  }
  if (!offered) {
    problem = "plug-in '" + path + "' gave no library object";
    return nullptr;
  }
  void* object = nullptr;
  HRESULT result = E_NOINTERFACE;
  plugin->Call("QueryInterface", problem,
               [&] { result = offered->QueryInterface(Quon::Library::GetInterfaceID(), &object); });
  plugin->Call("Release", problem, [&] { offered->Release(); });
  if (result != S_OK || !object) {
    if (problem.empty()) problem = "plug-in '" + path + "' has no Quon library interface";
    return nullptr;
  }
  plugin->library_ = static_cast<Quon::Library*>(object);
  plugin->FindTooling();
  if (plugin->broken_) {
    problem = "plug-in '" + path + "' failed while it was loaded";
    return nullptr;
  }
  return plugin;
}

std::unique_ptr<Plugin> Plugin::Of(Quon::Library& library, std::string name) {
  std::unique_ptr<Plugin> plugin(new Plugin(name));
  plugin->name_ = std::move(name);
  std::string ignored;
  if (!plugin->Call("AddRef", ignored, [&] { library.AddRef(); })) return nullptr;
  plugin->library_ = &library;
  plugin->FindTooling();
  return plugin;
}

void Plugin::FindTooling() {
  void* object = nullptr;
  HRESULT result = E_NOINTERFACE;
  std::string ignored;
  Call("QueryInterface", ignored,
       [&] { result = library_->QueryInterface(Quon::Tooling::GetInterfaceID(), &object); });
  if (result == S_OK && object) tooling_ = static_cast<Quon::Tooling*>(object);
}

Plugin::~Plugin() {
  if (!broken_) {
    std::string ignored;
    if (tooling_) Call("Release", ignored, [&] { tooling_->Release(); });
    if (library_) Call("Release", ignored, [&] { library_->Release(); });
  }
  if (handle_) dlclose(handle_);
}

void Plugin::Break(char const* what, char const* thrown, std::string& problem) {
  broken_ = true;
  problem = "the plug-in " + name_ + " failed in " + what + ": " + thrown;
  std::cerr << "quon-lsp: " << problem << " (" << path_ << ")\n";
}

}  // namespace quon_lsp
