// SPDX-License-Identifier: MIT
/// \file
/// The host's side of the plug-in contract (`quon/plugin.h`), ready to
/// include: loading a plug-in by path or by name from a plug-in folder, the
/// version handshake, its library object and interpreters, clear error
/// texts, and a registry that finds the plug-ins of a folder and picks one
/// for a file by its extension. Header-only: the library itself loads
/// nothing, so everything here is inline and uses `dlopen` and `dlsym` only
/// in the host that includes it (POSIX; link with `-ldl` where the C library
/// does not hold them, `${CMAKE_DL_LIBS}` in CMake).
///
/// Ownership: a `Quon::Plugin` is a counted handle on one loaded shared
/// object. Copies share it; when the last copy goes (or is `Reset`), the
/// plug-in's library object gets its reference back and the object is
/// unloaded. Interpreters made through it, and everything they made, are
/// given back before that: declare the plug-in before them.
///
/// Calls into the plug-in: every operation that calls an entry point or the
/// library object takes an optional guard, `guard(what, call)`, which runs
/// `call()` and returns true when it returned normally; `what` names the
/// call ("quon_plugin_version", "QueryInterface", ...). The default,
/// `Quon::PluginCall`, lets whatever the plug-in throws pass to the caller;
/// a host that survives misbehaving plug-ins passes a guard that catches and
/// reports (and returns false, after which the operation gives up and leaves
/// its problem text empty, the guard having said why).
///
///   std::string problem;
///   Quon::Plugin qn = Quon::Plugin::OpenNamed(folder, "quon-lang", problem);
///   auto interpreter = qn.NewInterpreter(problem);  // null, with problem, on failure
#ifndef QUON_HOST_H
#define QUON_HOST_H

#include <dlfcn.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "quon/plugin.h"

namespace Quon {

/// One language that a plug-in declares (`quon_plugin_languages`): its name
/// and its file extensions, each with its leading '.'.
struct PluginLanguage {
  /// The language's name, such as "Qn".
  std::string name;
  /// Its file extensions, such as ".qn", in the order declared.
  std::vector<std::string> extensions;
};

/// Appends the languages of a `quon_plugin_languages` text to `languages`.
/// False, with `languages` unchanged, when the text breaks the rules of
/// `quon/plugin.h` (an empty name, an extension without its '.', ...).
///
///   ParsePluginLanguages("Qn\t.qn", languages);  // {"Qn", {".qn"}}
inline bool ParsePluginLanguages(std::string_view text, std::vector<PluginLanguage>& languages) {
  std::vector<PluginLanguage> found;
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  for (;;) {
    std::size_t const end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == text.size() ? end : end + 1);
    std::size_t const tab = std::min(line.find('\t'), line.size());
    PluginLanguage language{std::string(line.substr(0, tab)), {}};
    if (language.name.empty()) return false;
    if (tab < line.size()) {
      std::string_view rest = line.substr(tab + 1);
      for (;;) {
        std::size_t const space = std::min(rest.find(' '), rest.size());
        std::string_view extension = rest.substr(0, space);
        if (extension.size() < 2 || extension[0] != '.' ||
            extension.find_first_of("/ \t", 1) != std::string_view::npos) {
          return false;
        }
        language.extensions.emplace_back(extension);
        if (space == rest.size()) break;
        rest.remove_prefix(space + 1);
      }
    }
    found.push_back(std::move(language));
    if (text.empty()) break;
  }
  languages.insert(languages.end(), found.begin(), found.end());
  return true;
}

/// The guard that runs each call into a plug-in as it is: what the plug-in
/// throws passes to the caller.
struct PluginCall {
  /// Calls `call()`; true when it returns.
  template <class Call>
  bool operator()(char const* /*what*/, Call&& call) const {
    std::forward<Call>(call)();
    return true;
  }
};

/// The file that a host loads for `argument`, an absolute path: an argument
/// with a '/' is a path, made absolute against the current directory (the
/// dynamic loader is never handed a relative path, nor a bare name it would
/// search for); any other is a plug-in's name in `folder`, `libNAME.so` (or
/// NAME itself when it ends in ".so"). Whether the file exists is not
/// checked. The empty string, with the reason in `problem`, when the path
/// cannot be made absolute.
inline std::string PluginFile(std::string const& folder, std::string const& argument,
                              std::string& problem) {
  namespace fs = std::filesystem;
  fs::path file = argument;
  if (argument.find('/') == std::string::npos) {
    bool const named = argument.size() > 3 && argument.compare(argument.size() - 3, 3, ".so") == 0;
    file = fs::path(folder) / (named ? argument : "lib" + argument + ".so");
  }
  std::error_code error;
  fs::path absolute = fs::absolute(file, error);
  if (error || !absolute.is_absolute()) {
    problem =
        "cannot make the plug-in path '" + file.string() + "' absolute (" + error.message() + ")";
    return std::string();
  }
  return absolute.lexically_normal().string();
}

/// A counted handle on one loaded plug-in (see the file's introduction):
/// the shared object, the major version it was built for and, once asked
/// for, its library object. An empty handle (default-constructed, or from
/// an `Open` that failed) holds nothing. Single-threaded, like the rest of
/// Quon.
class Plugin {
 public:
  /// An empty handle.
  Plugin() noexcept = default;

  /// Loads the shared object at `path` (`RTLD_NOW | RTLD_LOCAL`), finds its
  /// two required entry points and calls `quon_plugin_version`: a plug-in of
  /// another major version than `QUON_VERSION_MAJOR` is refused without
  /// calling anything else of it. Loading runs the object's static
  /// constructors first, whatever its version: load only trusted plug-ins.
  /// On failure returns an empty handle and says why in `problem`, a whole
  /// sentence naming the file (empty when the guard reported it).
  template <class Guard = PluginCall>
  static Plugin Open(std::string const& path, std::string& problem, Guard&& guard = Guard()) {
    auto loaded = std::make_shared<Loaded>();
    loaded->path = path;
    loaded->object = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!loaded->object) {
      char const* reason = dlerror();
      problem = "cannot load plug-in: " + std::string(reason ? reason : path);
      return Plugin();
    }
    auto version = reinterpret_cast<PluginVersionFunction>(Find(*loaded, PluginVersionSymbol));
    auto library = reinterpret_cast<PluginLibraryFunction>(Find(*loaded, PluginLibrarySymbol));
    if (!version || !library) {
      problem = "'" + path + "' is not a Quon plug-in: it has no " +
                (version ? PluginLibrarySymbol : PluginVersionSymbol) + " entry point";
      return Plugin();
    }
    int major = -1;
    if (!guard(PluginVersionSymbol, [&] { major = version(); })) return Plugin();
    if (major != QUON_VERSION_MAJOR) {
      problem = "plug-in '" + path + "' was built for Quon major version " + std::to_string(major) +
                ", but this host uses major version " + std::to_string(QUON_VERSION_MAJOR);
      return Plugin();
    }
    loaded->major = major;
    return Plugin(std::move(loaded));
  }

  /// `Open` of `PluginFile(folder, argument)`, saying so in `problem` when
  /// a plug-in named by `argument` (without a '/') is not in `folder`.
  template <class Guard = PluginCall>
  static Plugin OpenNamed(std::string const& folder, std::string const& argument,
                          std::string& problem, Guard&& guard = Guard()) {
    std::string path = PluginFile(folder, argument, problem);
    if (path.empty()) return Plugin();
    std::error_code error;
    if (argument.find('/') == std::string::npos && !std::filesystem::exists(path, error)) {
      problem = "no plug-in '" + argument + "' in the plug-in folder (there is no '" + path + "')";
      return Plugin();
    }
    return Open(path, problem, std::forward<Guard>(guard));
  }

  /// True when the handle holds a loaded plug-in.
  explicit operator bool() const noexcept { return loaded_ != nullptr; }
  /// The file it was loaded from; empty for an empty handle.
  std::string GetPath() const { return loaded_ ? loaded_->path : std::string(); }
  /// The major version the plug-in was built for; -1 for an empty handle.
  int GetMajor() const noexcept { return loaded_ ? loaded_->major : -1; }
  /// How many handles share this plug-in (0 for an empty handle).
  long GetUsers() const noexcept { return loaded_.use_count(); }
  /// The address of the symbol `name` of the plug-in, or null (also for an
  /// empty handle): for a host's own optional entry points.
  void* FindSymbol(char const* name) const noexcept {
    return loaded_ ? Find(*loaded_, name) : nullptr;
  }

  /// The plug-in's `quon_plugin_interrupt`, or null when it has none (or the
  /// handle is empty): a plain function that a host's signal handler may
  /// call while the plug-in stays loaded.
  PluginInterruptFunction GetInterrupt() const noexcept {
    return reinterpret_cast<PluginInterruptFunction>(FindSymbol(PluginInterruptSymbol));
  }

  /// The plug-in's name and version (`quon_plugin_about`), or empty when it
  /// gives none or the guard reported a throw.
  template <class Guard = PluginCall>
  std::string GetAbout(Guard&& guard = Guard()) const {
    auto about = reinterpret_cast<PluginAboutFunction>(FindSymbol(PluginAboutSymbol));
    char const* text = nullptr;
    if (!about || !guard(PluginAboutSymbol, [&] { text = about(); })) return std::string();
    return text ? text : "";
  }

  /// Appends the languages the plug-in declares (`quon_plugin_languages`)
  /// to `languages`; true also when it declares none (no entry point).
  /// False when its text breaks the rules, saying so in `problem`, or when
  /// the guard reported a throw (`problem` empty).
  template <class Guard = PluginCall>
  bool GetLanguages(std::vector<PluginLanguage>& languages, std::string& problem,
                    Guard&& guard = Guard()) const {
    auto declare = reinterpret_cast<PluginLanguagesFunction>(FindSymbol(PluginLanguagesSymbol));
    char const* text = nullptr;
    if (!declare) return true;
    if (!guard(PluginLanguagesSymbol, [&] { text = declare(); })) return false;
    if (text && ParsePluginLanguages(text, languages)) return true;
    problem = "plug-in '" + GetPath() + "' declares its languages in a text that " +
              PluginLanguagesSymbol + " does not allow";
    return false;
  }

  /// The plug-in's library object, borrowed: the handles keep one
  /// reference on it. The first call asks `quon_plugin_library` for it and
  /// `QueryInterface` for the library interface, and gives back the first
  /// reference; later calls give the same object. Null, with the reason in
  /// `problem` (empty when the guard reported it), when the plug-in gives
  /// none or the handle is empty; a plug-in that failed is not asked again.
  template <class Guard = PluginCall>
  Library* GetLibrary(std::string& problem, Guard&& guard = Guard()) const {
    if (!loaded_) {
      problem = "no plug-in is loaded";
      return nullptr;
    }
    Loaded& loaded = *loaded_;
    if (loaded.failed) {
      problem = loaded.failure;
      return nullptr;
    }
    if (loaded.library) return loaded.library;
    loaded.failed = true;  // until it succeeds
    auto entry = reinterpret_cast<PluginLibraryFunction>(Find(loaded, PluginLibrarySymbol));
    Library* offered = nullptr;
    if (!guard(PluginLibrarySymbol, [&] { offered = entry(); })) return nullptr;
    if (!offered) {
      problem = loaded.failure = "plug-in '" + loaded.path + "' gave no library object";
      return nullptr;
    }
    void* object = nullptr;
    HRESULT result = E_NOINTERFACE;
    bool const asked = guard("QueryInterface", [&] {
      result = offered->QueryInterface(Library::GetInterfaceID(), &object);
    });
    bool const released = guard("Release", [&] { offered->Release(); });
    if (asked && result == S_OK && object) loaded.library = static_cast<Library*>(object);
    if (!asked || !released) return nullptr;
    if (!loaded.library) {
      problem = loaded.failure =
          "plug-in '" + loaded.path + "' does not implement the Quon library interface";
      return nullptr;
    }
    loaded.failed = false;
    return loaded.library;
  }

  /// A new interpreter of the plug-in's library (`GetLibrary`, then
  /// `NewInterpreter`), with the caller's one reference; give it back
  /// before the last handle goes. Null, with the reason in `problem` (empty
  /// when the guard reported it), when there is none.
  template <class Guard = PluginCall>
  Handle<Interpreter> NewInterpreter(std::string& problem, Guard&& guard = Guard()) const {
    Library* library = GetLibrary(problem, guard);
    Handle<Interpreter> interpreter;
    if (!library ||
        !guard("NewInterpreter", [&] { interpreter = Adopt(library->NewInterpreter()); })) {
      return Handle<Interpreter>();
    }
    if (!interpreter) problem = "plug-in '" + loaded_->path + "' gave no interpreter";
    return interpreter;
  }

  /// Empties this handle. When it was the last one, gives the library
  /// object its reference back through `guard` (a guard that declines, or
  /// reports a throw, leaves the reference with the plug-in) and unloads the
  /// plug-in. The destructor does the same unguarded, ignoring what
  /// `Release` throws.
  template <class Guard = PluginCall>
  void Reset(Guard&& guard = Guard()) {
    if (loaded_ && loaded_.use_count() == 1 && loaded_->library) {
      Library* library = std::exchange(loaded_->library, nullptr);
      guard("Release", [&] { library->Release(); });
    }
    loaded_.reset();
  }

 private:
  // The one loaded object that the handles share.
  struct Loaded {
    Loaded() = default;
    Loaded(Loaded const&) = delete;
    Loaded& operator=(Loaded const&) = delete;
    ~Loaded() {
      if (library) {
        try {
          library->Release();
        } catch (...) {  // NOLINT(bugprone-empty-catch): a destructor reports to no one
        }
      }
      if (object) dlclose(object);
    }
    std::string path;
    void* object = nullptr;
    int major = -1;
    Library* library = nullptr;  // one reference, once asked for
    bool failed = false;         // asked for, and the plug-in gave none
    std::string failure;         // why, when it said
  };

  explicit Plugin(std::shared_ptr<Loaded> loaded) noexcept : loaded_(std::move(loaded)) {}

  static void* Find(Loaded const& loaded, char const* name) noexcept {
    return dlsym(loaded.object, name);
  }

  std::shared_ptr<Loaded> loaded_;
};

/// The plug-ins of one plug-in folder, each opened (the handshake) and asked
/// for its name and languages, so that a host picks a plug-in for a file by
/// its extension. Owns a `Plugin` handle on each plug-in that opened: they
/// stay loaded while the registry, or a handle copied from it, lives.
/// Opening runs each plug-in's static constructors: register only a folder
/// of trusted plug-ins. A plug-in that throws from an entry point is
/// recorded with a problem and not used, so one broken plug-in never stops
/// a host from using the others.
///
///   Quon::PluginRegistry registry;
///   registry.Scan(folder, problem);
///   if (auto const* entry = registry.FindFile("main.qn")) use(entry->plugin);
class PluginRegistry {
 public:
  /// One shared object of the folder.
  struct Entry {
    /// Its absolute path.
    std::string path;
    /// The loaded plug-in; empty when it did not open.
    Plugin plugin;
    /// Its name and version, or empty when it gives none.
    std::string about;
    /// The languages it declares, in the order declared.
    std::vector<PluginLanguage> languages;
    /// Why it did not open, or why its languages are unknown; empty when
    /// neither.
    std::string problem;
  };

  /// Forgets what was registered, then opens every file of `folder` whose
  /// name ends in ".so", in the order of their names. False, with the
  /// reason in `problem`, only when the folder cannot be read; a plug-in
  /// that fails is an entry with its problem.
  bool Scan(std::string const& folder, std::string& problem) {
    namespace fs = std::filesystem;
    entries_.clear();
    std::error_code error;
    std::vector<std::string> files;
    fs::path absolute = fs::absolute(folder, error);
    fs::directory_iterator next(absolute, error);
    for (; !error && next != fs::directory_iterator(); next.increment(error)) {
      std::string name = next->path().filename().string();
      if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0 &&
          fs::is_regular_file(next->path(), error)) {
        files.push_back(next->path().lexically_normal().string());
      }
      error.clear();
    }
    if (error) {
      problem = "cannot read the plug-in folder '" + folder + "' (" + error.message() + ")";
      return false;
    }
    std::sort(files.begin(), files.end());
    for (std::string& file : files) {
      Entry entry;
      entry.path = std::move(file);
      Catching guard{entry};
      entry.plugin = Plugin::Open(entry.path, entry.problem, guard);
      if (entry.plugin) {
        entry.about = entry.plugin.GetAbout(guard);
        entry.plugin.GetLanguages(entry.languages, entry.problem, guard);
      }
      entries_.push_back(std::move(entry));
    }
    return true;
  }

  /// Every file registered, in the order of their names.
  std::vector<Entry> const& GetEntries() const noexcept { return entries_; }

  /// The first plug-in that opened and declares `extension` (with its
  /// leading '.', compared exactly), or null.
  Entry const* FindExtension(std::string const& extension) const {
    for (Entry const& entry : entries_) {
      if (!entry.plugin) continue;
      for (PluginLanguage const& language : entry.languages) {
        auto const& all = language.extensions;
        if (std::find(all.begin(), all.end(), extension) != all.end()) return &entry;
      }
    }
    return nullptr;
  }

  /// The plug-in for the file at `path`, by the extension of its name
  /// (".qn" of "dir/main.qn"), or null when it has none or no plug-in
  /// declares it.
  Entry const* FindFile(std::string const& path) const {
    std::string extension = std::filesystem::path(path).extension().string();
    return extension.empty() ? nullptr : FindExtension(extension);
  }

 private:
  // Turns whatever a plug-in throws while it is registered into its
  // problem.
  struct Catching {
    Entry& entry;
    template <class Call>
    bool operator()(char const* what, Call&& call) const {
      try {
        std::forward<Call>(call)();
        return true;
      } catch (std::exception const& thrown) {
        entry.problem = "plug-in '" + entry.path + "' threw \"" + thrown.what() + "\" from " + what;
      } catch (...) {
        entry.problem = "plug-in '" + entry.path + "' threw from " + what;
      }
      return false;
    }
  };

  std::vector<Entry> entries_;
};

}  // namespace Quon

#endif  // QUON_HOST_H
