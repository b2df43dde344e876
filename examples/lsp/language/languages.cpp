// SPDX-License-Identifier: MIT
// The plug-in of each document.
#include "language/languages.h"

#include <filesystem>

namespace quon_lsp {

namespace fs = std::filesystem;

namespace {

// The plug-in folder next to the executable, or empty.
std::string PluginFolder() {
  // Reads the link that Linux keeps to the running executable. Normalizing is purely textual: an
  // executable in /opt/bin and a plug-in directory of "../lib" would give /opt/lib.
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error || !self.is_absolute()) return std::string();
  return (self.parent_path() / QUON_LSP_PLUGIN_DIR).lexically_normal().string();
}

// The name of the first language a plug-in declares, else the first word of
// what it says of itself, else its file's name.
std::string NameOf(Quon::PluginRegistry::Entry const& entry) {
  if (!entry.languages.empty()) return entry.languages.front().name;
  // Without a space `find` gives `npos` and the whole text is the word; an empty text, or one that
  // starts with a space, leads to the file's stem.
  std::string const word = entry.about.substr(0, entry.about.find(' '));
  return word.empty() ? fs::path(entry.path).stem().string() : word;
}

}  // namespace

// The extension must include its dot, because `For` looks it up as `std::filesystem` gives it.
// Adding the same one again replaces the earlier choice.
void Languages::Add(std::string extension, std::string plugin) {
  named_[std::move(extension)] = std::move(plugin);
}

void Languages::Add(std::string extension, std::unique_ptr<Plugin> linked) {
  // The made-up key ties the two maps together: ".q" is named "(linked) .q", which `Use` finds in
  // `loaded_` without opening anything.
  std::string const key = "(linked) " + extension;
  loaded_[key] = std::move(linked);
  named_[std::move(extension)] = key;
}

Quon::PluginRegistry const& Languages::Registry() {
  // The scan runs once, at first need. `registry_` is set before it, so a failed scan is reported
  // once and not tried again.
  if (!registry_) {
    registry_ = std::make_unique<Quon::PluginRegistry>();
    folder_ = PluginFolder();
    std::string problem;
    if (folder_.empty() || !registry_->Scan(folder_, problem)) {
      std::cerr << "quon-lsp: " << (folder_.empty() ? "cannot find the plug-in folder" : problem)
                << '\n';
    }
    for (auto const& entry : registry_->GetEntries()) {
      if (!entry.problem.empty()) std::cerr << "quon-lsp: " << entry.problem << '\n';
    }
  }
  return *registry_;
}

Plugin* Languages::Use(std::string const& key, std::string& problem) {
  auto found = loaded_.find(key);
  if (found == loaded_.end()) {
    std::unique_ptr<Plugin> plugin;
    // Must come before `OpenNamed` below, because this call is what fills `folder_`.
    Quon::PluginRegistry const& registry = Registry();
    Quon::PluginRegistry::Entry const* entry = nullptr;
    for (auto const& candidate : registry.GetEntries()) {
      if (candidate.path == key) entry = &candidate;
    }
    if (entry) {
      plugin = entry->plugin ? Plugin::Of(entry->plugin, NameOf(*entry), problem) : nullptr;
      if (!entry->plugin) problem = entry->problem;
    } else {
      // A plug-in named on the command line, by name or path.
      Quon::Plugin handle = Quon::Plugin::OpenNamed(folder_, key, problem);
      if (handle) {
        Quon::PluginRegistry::Entry named{handle.GetPath(), handle, "", {}, ""};
        // If `GetAbout` throws, `named` has neither languages nor description and `NameOf` uses
        // the file's stem; if only `GetLanguages` does, the description can still supply the name.
        try {
          named.about = handle.GetAbout();
          handle.GetLanguages(named.languages, named.problem);
        } catch (...) {  // NOLINT(bugprone-empty-catch): then it is named by its file
        }
        plugin = Plugin::Of(handle, NameOf(named), problem);
      }
    }
    if (!plugin) {
      if (problem.empty()) problem = "the plug-in '" + key + "' cannot be used";
      problems_[key] = problem;
      std::cerr << "quon-lsp: " << problem << '\n';
    }
    // A failure is stored too, as a null plug-in with its reason in `problems_`, so later calls
    // give the same answer without opening the plug-in or printing again.
    found = loaded_.emplace(key, std::move(plugin)).first;
  }
  if (!found->second) problem = problems_[key];
  return found->second.get();
}

Plugin* Languages::For(std::string_view path, std::string& problem) {
  std::string const extension = fs::path(std::string(path)).extension().string();
  auto named = named_.find(extension);
  // A plug-in named for the extension wins over one that the registry finds, even when it turns
  // out to be unusable.
  if (named != named_.end()) return Use(named->second, problem);
  Quon::PluginRegistry::Entry const* entry =
      extension.empty() ? nullptr : Registry().FindExtension(extension);
  if (!entry) {
    problem = "no language plug-in compiles '" + extension + "' files";
    return nullptr;
  }
  return Use(entry->path, problem);
}

bool Languages::AnyTooling() {
  bool any = false;
  std::string problem;
  for (auto const& [extension, plugin] : named_) {
    // `Use` stands outside the `||`, so that each plug-in is loaded even after one with tooling
    // was found. One that fails to load counts as having none.
    Plugin const* used = Use(plugin, problem);
    any = any || (used && used->tooling());
  }
  for (auto const& entry : Registry().GetEntries()) {
    if (!entry.plugin || entry.languages.empty()) continue;
    Plugin const* used = Use(entry.path, problem);
    any = any || (used && used->tooling());
  }
  return any;
}

}  // namespace quon_lsp
