// SPDX-License-Identifier: MIT
// Finding and loading a language plug-in.
#include "plugin.h"

#include <dlfcn.h>

#include <filesystem>

namespace quon_run {

namespace fs = std::filesystem;

std::string FindPlugin(std::string const& argument, std::string& problem) {
  // The dynamic loader is never given a relative path: it would resolve it
  // against whatever the current directory is when it loads.
  if (argument.find('/') != std::string::npos) {
    std::error_code error;
    fs::path absolute = fs::absolute(argument, error);
    if (error || !absolute.is_absolute()) {
      problem =
          "cannot make the plug-in path '" + argument + "' absolute (" + error.message() + ")";
      return std::string();
    }
    return absolute.lexically_normal().string();
  }
  std::string name = argument.empty() ? QUON_RUN_DEFAULT_PLUGIN : argument;
  std::string file =
      name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0 ? name : "lib" + name + ".so";
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error || !self.is_absolute()) {
    problem = "cannot find the plug-in folder of quon-run (" + error.message() +
              "); give the plug-in's path (with a '/') to --plugin";
    return std::string();
  }
  fs::path installed = (self.parent_path() / QUON_RUN_PLUGIN_DIR / file).lexically_normal();
  if (!fs::exists(installed, error)) {
    problem = "no plug-in '" + name + "' is installed with quon-run (there is no '" +
              installed.string() + "'); a path to a plug-in needs a '/', as in ./" + file;
    return std::string();
  }
  return installed.string();
}

Plugin::~Plugin() {
  interpreter_.reset();  // before the library object and the code it lives in
  try {
    if (library_) library_->Release();
  } catch (...) {  // NOLINT(bugprone-empty-catch): nothing is left to report it to
  }
  if (handle_) dlclose(handle_);
}

bool Plugin::Open(Guard& guard, std::string& problem) {
  handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    char const* reason = dlerror();
    problem = "cannot load plug-in: " + std::string(reason ? reason : path_);
    return false;
  }
  auto version =
      reinterpret_cast<Quon::PluginVersionFunction>(dlsym(handle_, Quon::PluginVersionSymbol));
  auto entry =
      reinterpret_cast<Quon::PluginLibraryFunction>(dlsym(handle_, Quon::PluginLibrarySymbol));
  if (!version || !entry) {
    problem = "'" + path_ + "' is not a Quon plug-in: it has no " +
              (version ? Quon::PluginLibrarySymbol : Quon::PluginVersionSymbol) + " entry point";
    return false;
  }
  if (!guard(Quon::PluginVersionSymbol, nullptr, [&] { major_ = version(); })) return false;
  if (major_ != QUON_VERSION_MAJOR) {
    problem = "plug-in '" + path_ + "' was built for Quon major version " + std::to_string(major_) +
              ", but this host uses major version " + std::to_string(QUON_VERSION_MAJOR);
    return false;
  }
  return true;
}

bool Plugin::Load(Guard& guard, std::string& problem) {
  auto entry =
      reinterpret_cast<Quon::PluginLibraryFunction>(dlsym(handle_, Quon::PluginLibrarySymbol));
  Quon::Library* offered = nullptr;
  if (!guard(Quon::PluginLibrarySymbol, nullptr, [&] { offered = entry(); })) return false;
  if (!offered) {
    problem = "plug-in '" + path_ + "' gave no library object";
    return false;
  }
  void* object = nullptr;
  HRESULT result = E_NOINTERFACE;
  bool asked = guard("QueryInterface", nullptr, [&] {
    result = offered->QueryInterface(Quon::Library::GetInterfaceID(), &object);
  });
  bool released = guard("Release", nullptr, [&] { offered->Release(); });
  if (asked && result == S_OK && object) library_ = static_cast<Quon::Library*>(object);
  if (!asked || !released) return false;
  if (!library_) {
    problem = "plug-in '" + path_ + "' does not implement the Quon library interface";
    return false;
  }
  if (!guard("NewInterpreter", nullptr,
             [&] { interpreter_ = Quon::Adopt(library_->NewInterpreter()); })) {
    return false;
  }
  if (!interpreter_) {
    problem = "plug-in '" + path_ + "' gave no interpreter";
    return false;
  }
  return true;
}

void Plugin::Close(Guard& guard) {
  interpreter_.reset();
  // A plug-in that threw something other than a diagnostic is not called
  // again: its library object stays with it.
  if (library_ && !guard.broken()) guard("Release", nullptr, [&] { library_->Release(); });
  library_ = nullptr;
}

std::string Plugin::About(Guard& guard) const {
  auto about = reinterpret_cast<Quon::PluginAboutFunction>(dlsym(handle_, Quon::PluginAboutSymbol));
  char const* text = nullptr;
  if (!about || !guard(Quon::PluginAboutSymbol, nullptr, [&] { text = about(); })) return "";
  return text ? text : "";
}

Quon::PluginInterruptFunction Plugin::Interrupt() const {
  return reinterpret_cast<Quon::PluginInterruptFunction>(
      dlsym(handle_, Quon::PluginInterruptSymbol));
}

}  // namespace quon_run
