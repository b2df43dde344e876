// SPDX-License-Identifier: MIT
// Finding and loading a language plug-in.
#include "plugin.h"

#include <filesystem>

namespace quon_run {

namespace fs = std::filesystem;

std::string PluginFolder(std::string& problem) {
  // Found once, from where the executable was started.
  struct Found {
    std::string folder;
    std::string problem;
  };
  static Found const found = [] {
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error || !self.is_absolute()) {
      return Found{"", "cannot find the plug-in folder of quon-run (" + error.message() +
                           "); give the plug-in's path (with a '/') to --plugin"};
    }
    return Found{(self.parent_path() / QUON_RUN_PLUGIN_DIR).lexically_normal().string(), ""};
  }();
  if (found.folder.empty()) problem = found.problem;
  return found.folder;
}

std::string FindPlugin(std::string const& argument, std::string& problem) {
  // The dynamic loader is never given a relative path: it would resolve it
  // against whatever the current directory is when it loads.
  if (argument.find('/') != std::string::npos) return Quon::PluginFile("", argument, problem);
  std::string name = argument.empty() ? QUON_RUN_DEFAULT_PLUGIN : argument;
  std::string folder = PluginFolder(problem);
  if (folder.empty()) return std::string();
  std::string installed = Quon::PluginFile(folder, name, problem);
  std::error_code error;
  if (!installed.empty() && !fs::exists(installed, error)) {
    problem = "no plug-in '" + name + "' is installed with quon-run (there is no '" + installed +
              "'); a path to a plug-in needs a '/', as in ./" +
              fs::path(installed).filename().string();
    return std::string();
  }
  return installed;
}

bool Language::Open(std::string& problem, Quon::Plugin opened) {
  plugin_ = opened ? std::move(opened) : Quon::Plugin::Open(path_, problem, Guarded{guard_});
  return static_cast<bool>(plugin_);
}

bool Language::Load(std::string& problem, Quon::Loader* loader, bool confined) {
  Quon::Library* library = plugin_.GetLibrary(problem, Guarded{guard_});
  if (!library) return false;
  Quon::Interpreter* made = nullptr;
  if (!Guarded{guard_}("NewInterpreter", [&] { made = Quon::NewInterpreter(*library, loader); })) {
    return false;
  }
  if (!made && loader && !confined) {
    // A plug-in that cannot import through the host imports as it always did.
    if (!Guarded{guard_}("NewInterpreter", [&] { made = library->NewInterpreter(); })) return false;
  } else if (!made && loader) {
    problem = "the plug-in '" + path_ +
              "' cannot import through quon-run, so it cannot run under --root or --no-imports";
    return false;
  }
  interpreter_ = Quon::Adopt(made);
  if (!interpreter_) {
    problem = "plug-in '" + path_ + "' gave no interpreter";
    return false;
  }
  void* found = nullptr;
  Guarded{guard_}("QueryInterface", [&] {
    if (library->QueryInterface(Quon::Streaming::GetInterfaceID(), &found) != S_OK) found = nullptr;
  });
  streaming_ = static_cast<Quon::Streaming*>(found);
  return true;
}

void Language::DropInterpreter() {
  if (streaming_) Guarded{guard_}("Release", [&] { streaming_->Release(); });
  streaming_ = nullptr;
  interpreter_.reset();
}

void Language::Close() {
  DropInterpreter();  // before the library object and the code it lives in
  plugin_.Reset(Guarded{guard_});
}

}  // namespace quon_run
