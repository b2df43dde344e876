// SPDX-License-Identifier: MIT
// The example hosts' loader: serves every import of every language from
// files, under the host's rules.
//
// An import's text is a path relative to the folder of the importing
// module's path (the working directory for a module without one); when no
// such file exists and the path has no extension, ".qn" is added. Only
// regular files are read. With a root, the file's canonical path (every
// symbolic link resolved) must lie inside the root's; with imports turned
// off, every import is refused. Each file is one module, by canonical path:
// compiled and executed once, through the host's `Build` callback (which
// picks the plug-in), whoever imports it. A module imported while it is
// being loaded is refused as a cycle, whatever its language.
//
// Counted like every component: the host makes it with `new` and hands it to
// its interpreters (`Quon::NewInterpreter(library, loader)`), each of which
// keeps a reference. The loader holds a reference on every module it loaded;
// `Clear` gives them back before the plug-ins that made them go.
//
//   auto loader = Quon::Adopt(new examples::FileLoader(build));
//   loader->SetRoot("/srv/scripts", problem);
#ifndef QUON_EXAMPLES_COMMON_FILE_LOADER_H
#define QUON_EXAMPLES_COMMON_FILE_LOADER_H

#include <quon/plugin.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "file_source.h"
#include "source_file.h"

namespace examples {

class FileLoader final : public Quon::Loader {
 public:
  // How far `Build` got with a module.
  enum class Outcome { kRan, kNotCompiled, kNotRun, kNoLanguage };
  // Compiles `module` unless it is compiled already, then executes it, with
  // the plug-in of its file's extension, and shows its errors when it did
  // not compile or run. `problem` says why when no plug-in takes it
  // (kNoLanguage).
  using Build = std::function<Outcome(Quon::Module& module, std::string& problem)>;

  // Imports nested deeper than this are refused.
  static constexpr std::size_t kMaxDepth = 64;

  explicit FileLoader(Build build) : build_(std::move(build)) {}

  // Confines imports to `folder`. False, with the reason in `problem`, when
  // it is not a folder that exists.
  bool SetRoot(std::string const& folder, std::string& problem) {
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::canonical(folder, error);
    if (error || !std::filesystem::is_directory(canonical, error)) {
      problem = "the import root '" + folder + "' is not a folder" +
                (error ? ": " + error.message() : std::string());
      return false;
    }
    root_ = canonical;
    root_text_ = folder;
    return true;
  }
  // Refuses every import from now on.
  void TurnOff() { off_ = true; }
  // From now on, a file of more than `bytes` bytes is not read: its module
  // is made without text, and `Build` finds the file opened (looked at as a
  // file read whole is) through `SourceOf`, to read it in pieces or whole.
  // A host whose `Build` does not ask must not call this.
  void ReadInPieces(std::uintmax_t bytes) {
    pieces_ = true;
    whole_bytes_ = bytes;
  }
  // The opened file of `module` while `Build` compiles it, when it was made
  // without its text (`ReadInPieces`); null otherwise. The loader closes it
  // once built; a shared reference may be kept to read the file again.
  std::shared_ptr<FileSource> SourceOf(Quon::Module const& module) const {
    for (auto const& [key, entry] : modules_) {
      if (entry.module == &module) return entry.file;
    }
    return nullptr;
  }
  // True when imports are confined or turned off: a plug-in that cannot
  // import through the loader must not run then.
  bool Confines() const { return off_ || !root_.empty(); }

  // The module that the file `path` is, when the loader has it already (it
  // was imported, or named before); null otherwise. With `module`, the
  // host's module of that file is what imports of it get from now on (being
  // compiled until `Finish`); the host keeps it alive while imports run.
  Quon::Module* Register(std::string const& path, Quon::Module* module) {
    std::string key = Key(path);
    auto found = modules_.find(key);
    if (found != modules_.end()) return found->second.module;
    if (module) {
      modules_.emplace(key, Entry{module, Quon::Handle<Quon::Module>(), true, false});
      loading_.push_back(module);
    }
    return nullptr;
  }
  // The host is done compiling a module it registered.
  void Finish(Quon::Module* module) {
    loading_.erase(std::remove(loading_.begin(), loading_.end(), module), loading_.end());
    for (auto& [key, entry] : modules_) {
      if (entry.module == module) entry.loading = false;
    }
  }
  // True when the loader tried to run `module` for an import and the run
  // failed (its errors were shown then).
  bool Failed(Quon::Module const* module) const {
    for (auto const& [key, entry] : modules_) {
      if (entry.module == module) return entry.failed;
    }
    return false;
  }
  // Gives back every module.
  void Clear() {
    loading_.clear();
    modules_.clear();
  }

  Quon::Module* Load(Quon::Module const& importer, Substring<char const> import,
                     Quon::Error& refusal) override {
    std::string const text(import.begin(), import.end());
    auto refuse = [&](unsigned code, std::string const& message) -> Quon::Module* {
      refusal = Quon::Error(code);
      refusal << message;
      return nullptr;
    };
    if (off_) return refuse(refused, "cannot import '" + text + "': imports are turned off");
    if (text.find('\0') != std::string::npos) {
      return refuse(not_found, "cannot import '" + text + "': the path holds a NUL byte");
    }
    if (loading_.size() > kMaxDepth) {
      return refuse(refused,
                    "imports are nested more than " + std::to_string(kMaxDepth) + " levels deep");
    }
    namespace fs = std::filesystem;
    fs::path file(text);
    Substring<char const> const base = importer.GetPath();
    if (!base.empty()) file = fs::path(std::string(base.begin(), base.end())).parent_path() / file;
    std::error_code error;
    if (!fs::exists(file, error) && !file.has_extension()) file += ".qn";
    std::string const path = file.string();
    if (!root_.empty() && !Inside(path)) {
      return refuse(refused, "cannot import '" + text + "': '" + path +
                                 "' is outside the import root " + root_text_);
    }
    std::string const key = Key(path);
    if (auto found = modules_.find(key); found != modules_.end()) {
      Entry& entry = found->second;
      Substring<char const> name = entry.module->GetName();
      std::string const shown(name.begin(), name.end());
      if (entry.loading) {
        return refuse(cycle, "import cycle: '" + text + "' is being compiled already");
      }
      if (entry.failed) {
        refusal = entry.failure;
        return nullptr;
      }
      if (!entry.module->IsExecuted()) {
        if (!entry.module->IsCompiled()) return refuse(failed, "module '" + shown + "' has errors");
        // A host's module compiled and not run yet: it runs now, before the
        // module that imports it.
        return Run(entry, text, refusal);
      }
      return Quon::Share(entry.module).release();
    }
    std::string source;
    std::string problem;
    // Confined, the file read is the one checked: its path with every link
    // resolved, so that no link can lead elsewhere in between.
    std::string const read = root_.empty() ? path : key;
    std::error_code unknown;  // the size of what is no regular file: the most there is
    std::shared_ptr<FileSource> opened;
    bool readable = false;
    if (pieces_ && std::filesystem::file_size(read, unknown) > whole_bytes_) {
      opened = std::make_shared<FileSource>();
      readable = opened->Open(read, problem);
    } else {
      readable = ReadSourceFile(read, source, problem);
    }
    if (!readable) {
      return refuse(not_found,
                    "cannot import '" + text + "': cannot read '" + path + "': " + problem);
    }
    auto module = Quon::Adopt(new Quon::Module(fs::path(path).stem().string(), path));
    module->SetText(source);
    std::string().swap(source);
    Entry& entry = modules_.emplace(key, Entry{module.get(), module, true, false}).first->second;
    entry.file = std::move(opened);
    struct Closer {
      Entry& entry;
      ~Closer() {
        // Closed once built, and forgotten: whoever needs it again keeps it.
        if (entry.file) entry.file->Close();
        entry.file.reset();
      }
    } const closer{entry};
    return Run(entry, text, refusal);
  }

 private:
  struct Entry {
    Quon::Module* module;
    Quon::Handle<Quon::Module> owned;  // empty for the host's own modules
    bool loading;                      // being compiled or run
    bool failed;                       // did not compile or run: refused ever after, as first
    Quon::Error failure = Quon::Error();
    std::shared_ptr<FileSource> file = nullptr;  // opened, while built without its text
  };

  // Compiles and executes `entry`'s module through `build_`: the module
  // with a reference for the caller, or null with `refusal` set.
  Quon::Module* Run(Entry& entry, std::string const& text, Quon::Error& refusal) {
    Quon::Module* module = entry.module;
    entry.loading = true;
    loading_.push_back(module);
    std::string problem;
    Outcome outcome = Outcome::kNoLanguage;
    try {
      outcome = build_(*module, problem);
    } catch (...) {
      Finish(module);
      entry.loading = false;
      entry.failed = true;
      throw;
    }
    Finish(module);
    entry.loading = false;
    Substring<char const> name = module->GetName();
    std::string const shown(name.begin(), name.end());
    Quon::Error& error = refusal;
    switch (outcome) {
      case Outcome::kRan:
        return Quon::Share(module).release();
      case Outcome::kNoLanguage:
        error = Quon::Error(not_found);
        error << "cannot import '" + text + "': " + problem;
        break;
      case Outcome::kNotCompiled:
        error = Quon::Error(failed);
        error << "module '" + shown + "' has errors";
        break;
      case Outcome::kNotRun:
        error = Quon::Error(failed);
        error << "module '" + shown + "' failed while running";
        break;
    }
    entry.failed = true;
    entry.failure = refusal;
    return nullptr;
  }

  static std::string Key(std::string const& path) {
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    if (error == std::errc::not_enough_memory) throw std::bad_alloc();
    return error ? path : canonical.string();
  }

  // True when `path`, every link resolved as far as the file exists, lies
  // in the root.
  bool Inside(std::string const& path) const {
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    if (error) return false;
    auto const mismatch =
        std::mismatch(root_.begin(), root_.end(), canonical.begin(), canonical.end());
    return mismatch.first == root_.end();
  }

  Build build_;
  std::filesystem::path root_;
  std::string root_text_;
  bool off_ = false;
  bool pieces_ = false;
  std::uintmax_t whole_bytes_ = 0;        // with `pieces_`: the longest file read whole
  std::map<std::string, Entry> modules_;  // by canonical path
  std::vector<Quon::Module*> loading_;    // being compiled or run, outermost first
};

}  // namespace examples

#endif  // QUON_EXAMPLES_COMMON_FILE_LOADER_H
