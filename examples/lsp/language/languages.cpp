// SPDX-License-Identifier: MIT
// The plug-in of each document.
#include "language/languages.h"

#include <filesystem>

namespace quon_lsp {

namespace fs = std::filesystem;

namespace {

// The file of a plug-in argument: with a '/' a path, else `libNAME.so` in
// the plug-in folder next to the executable.
std::string FileOf(std::string const& plugin, std::string& problem) {
  std::error_code error;
  if (plugin.find('/') != std::string::npos) {
    fs::path absolute = fs::absolute(plugin, error);
    if (error) {
      problem = "cannot make the plug-in path '" + plugin + "' absolute";
      return std::string();
    }
    return absolute.lexically_normal().string();
  }
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error || !self.is_absolute()) {
    problem = "cannot find the plug-in folder of quon-lsp";
    return std::string();
  }
  fs::path file = self.parent_path() / QUON_LSP_PLUGIN_DIR / ("lib" + plugin + ".so");
  return file.lexically_normal().string();
}

}  // namespace

// The languages known without being told: those of the plug-ins installed
// with the tools.
Languages::Languages() { extensions_[".qn"] = "quon-lang"; }

void Languages::Add(std::string extension, std::string plugin) {
  extensions_[std::move(extension)] = std::move(plugin);
}

void Languages::Add(std::string extension, std::unique_ptr<Plugin> linked) {
  std::string const key = "(linked) " + extension;
  loaded_[key] = std::move(linked);
  extensions_[std::move(extension)] = key;
}

Plugin* Languages::Loaded(std::string const& plugin, std::string& problem) {
  auto found = loaded_.find(plugin);
  if (found == loaded_.end()) {
    std::string file = FileOf(plugin, problem);
    std::unique_ptr<Plugin> loaded = file.empty() ? nullptr : Plugin::Load(file, problem);
    if (!loaded) {
      problems_[plugin] = problem;
      std::cerr << "quon-lsp: " << problem << '\n';
    }
    found = loaded_.emplace(plugin, std::move(loaded)).first;
  }
  if (!found->second) problem = problems_[plugin];
  return found->second.get();
}

Plugin* Languages::For(std::string_view path, std::string& problem) {
  std::string const extension = fs::path(std::string(path)).extension().string();
  auto found = extensions_.find(extension);
  if (found == extensions_.end()) {
    problem = "no language plug-in compiles '" + extension + "' files";
    return nullptr;
  }
  return Loaded(found->second, problem);
}

bool Languages::AnyTooling() {
  bool any = false;
  for (auto const& [extension, plugin] : extensions_) {
    std::string problem;
    Plugin const* loaded = Loaded(plugin, problem);
    any = any || (loaded && loaded->tooling());
  }
  return any;
}

}  // namespace quon_lsp
