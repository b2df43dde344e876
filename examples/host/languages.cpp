// SPDX-License-Identifier: MIT
// Choosing the plug-ins of a run, and listing them.
#include "languages.h"

#include <algorithm>
#include <filesystem>
#include <ostream>

#include "guard.h"
#include "plugin.h"
#include "report.h"
#include "visible.h"

namespace quon_run {

namespace {

namespace fs = std::filesystem;
using Entry = Quon::PluginRegistry::Entry;

// The registry of the plug-in folder, scanned once when first needed.
class Folder {
 public:
  Quon::PluginRegistry const* Get(std::string& problem) {
    if (!scanned_) {
      std::string folder = PluginFolder(problem);
      if (folder.empty() || !registry_.Scan(folder, problem)) return nullptr;
      scanned_ = true;
    }
    return &registry_;
  }
  bool scanned() const { return scanned_; }

 private:
  Quon::PluginRegistry registry_;
  bool scanned_ = false;
};

bool Declares(Entry const& entry, std::string const& extension) {
  for (Quon::PluginLanguage const& language : entry.languages) {
    auto const& all = language.extensions;
    if (std::find(all.begin(), all.end(), extension) != all.end()) return true;
  }
  return false;
}

// The entry of `registry` for `path`, or null.
Entry const* EntryOf(Quon::PluginRegistry const& registry, std::string const& path) {
  for (Entry const& entry : registry.GetEntries()) {
    if (entry.path == path) return &entry;
  }
  return nullptr;
}

// The plug-in at `path`, opened alone, when it lies in the plug-in folder and
// declares `extension`: then it is the plug-in that the folder's registry
// would choose, as the default one, and no other plug-in is loaded. An
// empty handle otherwise (also when it did not open or threw): the registry
// then decides, and says what went wrong.
Quon::Plugin OpenDeclaring(std::string const& path, std::string const& extension) {
  std::string ignored;
  std::string folder = PluginFolder(ignored);
  std::error_code error;
  // The folder is absolute and lexically normal already.
  if (folder.empty() || fs::path(path).parent_path() != fs::path(folder) ||
      !fs::is_regular_file(path, error)) {
    return Quon::Plugin();
  }
  auto guard = [](char const*, auto&& call) {
    try {
      call();
      return true;
    } catch (...) {
      return false;
    }
  };
  Quon::Plugin plugin = Quon::Plugin::Open(path, ignored, guard);
  Entry entry;
  if (!plugin || !plugin.GetLanguages(entry.languages, ignored, guard) ||
      !Declares(entry, extension)) {
    return Quon::Plugin();
  }
  return plugin;
}

// The index of `path` in `selection`, added (with `opened`) when new.
std::size_t Use(Selection& selection, std::string const& path, Quon::Plugin const& opened) {
  auto found = std::find(selection.paths.begin(), selection.paths.end(), path);
  if (found != selection.paths.end())
    return static_cast<std::size_t>(found - selection.paths.begin());
  selection.paths.push_back(path);
  selection.opened.push_back(opened);
  return selection.paths.size() - 1;
}

// The plug-in that `--plugin` names, opened through a guard of its own:
// null when it is not found, without a plug-in when it did not open (the
// problem printed either way).
std::unique_ptr<Language> OpenForced(Options const& options, Reporter& reporter,
                                     std::ostream& errors) {
  std::string problem;
  std::string path = FindPlugin(options.plugin, problem);
  if (path.empty()) {
    errors << "quon-run: " << Visible(problem) << '\n';
    return nullptr;
  }
  auto language = std::make_unique<Language>(path, reporter, errors);
  if (!language->Open(problem) && !problem.empty()) {
    errors << "quon-run: " << Visible(problem) << '\n';
  }
  return language;
}

// The exit status after `OpenForced` failed.
int Refused(std::unique_ptr<Language> const& language) {
  return language ? std::max<int>(kFailure, language->guard().status()) : kFailure;
}

}  // namespace

bool Select(Options const& options, Selection& selection, std::string& problem) {
  selection = Selection();
  Folder folder;
  std::string default_path;  // found when first needed
  auto fallback = [&]() -> bool {
    if (default_path.empty()) default_path = FindPlugin(options.plugin, problem);
    return !default_path.empty();
  };
  for (Input const& input : options.inputs) {
    std::string extension = !input.extension.empty() ? input.extension
                            : input.kind == Input::Kind::kFile
                                ? fs::path(input.value).extension().string()
                                : "";
    if ((!options.plugin.empty() && !input.data) || extension.empty()) {
      if (!fallback()) return false;
      selection.inputs.push_back(Use(selection, default_path, Quon::Plugin()));
      continue;
    }
    std::string ignored;  // a missing default plug-in matters only where it is used
    if (default_path.empty()) default_path = FindPlugin(options.plugin, ignored);
    if (!default_path.empty() && !folder.scanned()) {
      if (Quon::Plugin plugin = OpenDeclaring(default_path, extension)) {
        selection.inputs.push_back(Use(selection, default_path, plugin));
        continue;
      }
    }
    Quon::PluginRegistry const* registry = folder.Get(problem);
    if (!registry) return false;
    Entry const* entry = EntryOf(*registry, default_path);
    if (!entry || !entry->plugin || !Declares(*entry, extension)) {
      entry = registry->FindExtension(extension);
    }
    if (!entry) {
      problem = "no plug-in compiles '" + extension + "' files such as '" + input.value +
                "' (quon-run --languages lists those installed; --plugin chooses one)";
      return false;
    }
    selection.inputs.push_back(Use(selection, entry->path, entry->plugin));
  }
  if (options.interactive) {
    if (!fallback()) return false;
    selection.session = Use(selection, default_path, Quon::Plugin());
  }
  return true;
}

int PrintPlugins(Options const& options, std::ostream& out, std::ostream& errors) {
  auto line = [&out](std::string const& about, int major, std::string const& path) {
    out << "plug-in " << (about.empty() ? "(gives no name)" : Visible(about)) << ", for Quon "
        << major << " (" << Visible(path) << ")\n";
  };
  Reporter reporter(errors);
  if (!options.plugin.empty()) {
    std::unique_ptr<Language> language = OpenForced(options, reporter, errors);
    if (!language || !language->plugin()) return Refused(language);
    line(language->plugin().GetAbout(Guarded{language->guard()}), language->plugin().GetMajor(),
         language->path());
    return language->guard().status();
  }
  std::string problem;
  Folder folder;
  Quon::PluginRegistry const* registry = folder.Get(problem);
  if (!registry) {
    errors << "quon-run: " << Visible(problem) << '\n';
    return kFailure;
  }
  int status = kSuccess;
  for (Entry const& entry : registry->GetEntries()) {
    if (entry.plugin) line(entry.about, entry.plugin.GetMajor(), entry.path);
    if (!entry.problem.empty()) {
      errors << "quon-run: " << Visible(entry.problem) << '\n';
      status = kFailure;
    }
  }
  return status;
}

int PrintLanguages(Options const& options, std::ostream& out, std::ostream& errors) {
  std::string problem;
  std::string default_path = options.plugin.empty() ? FindPlugin("", problem) : "";
  problem.clear();  // a missing default plug-in is only not marked
  auto lines = [&](std::vector<Quon::PluginLanguage> const& languages, std::string const& path) {
    std::string from = ", from " + Visible(path) + (path == default_path ? " (the default)" : "");
    for (Quon::PluginLanguage const& language : languages) {
      out << Visible(language.name) << ":";
      for (std::string const& extension : language.extensions) out << ' ' << Visible(extension);
      out << from << '\n';
    }
    if (languages.empty()) out << "(no language declared)" << from << '\n';
  };
  Reporter reporter(errors);
  if (!options.plugin.empty()) {
    std::unique_ptr<Language> language = OpenForced(options, reporter, errors);
    if (!language || !language->plugin()) return Refused(language);
    std::vector<Quon::PluginLanguage> languages;
    bool declared = language->plugin().GetLanguages(languages, problem, Guarded{language->guard()});
    if (!declared && !problem.empty()) {
      errors << "quon-run: " << Visible(problem) << '\n';
      language->guard().Raise(kFailure);
    }
    if (declared) lines(languages, language->path());
    return language->guard().status();
  }
  Folder folder;
  Quon::PluginRegistry const* registry = folder.Get(problem);
  if (!registry) {
    errors << "quon-run: " << Visible(problem) << '\n';
    return kFailure;
  }
  int status = kSuccess;
  for (Entry const& entry : registry->GetEntries()) {
    if (entry.plugin && entry.problem.empty()) lines(entry.languages, entry.path);
    if (!entry.problem.empty()) {
      errors << "quon-run: " << Visible(entry.problem) << '\n';
      status = kFailure;
    }
  }
  return status;
}

}  // namespace quon_run
