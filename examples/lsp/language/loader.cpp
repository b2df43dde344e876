// SPDX-License-Identifier: MIT
// Imports served from the open documents and the files.
#include "language/loader.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "source_file.h"

namespace quon_lsp {

namespace fs = std::filesystem;

namespace {

// Serves the imports of one compile, with text taken from the open documents before the files, and
// creates the budgeted interpreters. `Load` turns an import into a path with `Find`, refuses it
// when the path is in `loading_`, answers from `loaded_` when it was compiled before, and
// otherwise compiles and executes it with an interpreter of its own. That interpreter is given
// this same loader, so nested imports enter `Load` again while the outer one is still running.
// Failures stay in `loaded_` too, so a broken module is not compiled twice.
std::string Copy(Substring<char const> text) { return std::string(text.begin(), text.end()); }

}  // namespace

// Both ways of making an interpreter run inside one guarded call, so a throw from either gives
// null with the text that `Call` put in `problem`.
Quon::Handle<Quon::Interpreter> NewInterpreter(Plugin& plugin, Quon::Loader& loader,
                                               Budget const& budget, std::string& problem,
                                               bool* loading) {
  Quon::Handle<Quon::Interpreter> interpreter;
  if (loading) *loading = false;
  if (!plugin.Call("NewInterpreter", problem, [&] {
        // One that imports through the loader, else one that imports as the
        // language always did.
        interpreter = Quon::Adopt(Quon::NewInterpreter(plugin.library(), &loader));
        if (interpreter && loading) *loading = true;
        if (!interpreter) interpreter = Quon::Adopt(plugin.library().NewInterpreter());
      })) {
    return nullptr;
  }
  // The call returned but made nothing, so `Call` left no message and one is written here.
  if (!interpreter) {
    problem = "the plug-in " + plugin.name() + " gave no interpreter";
    return nullptr;
  }
  // A plug-in that takes no budget runs without.
  std::string ignored;
  // The outcome goes to `ignored`, so an option that is refused does not undo the creation.
  plugin.Call("SetOption", ignored, [&] {
    std::istringstream memory(budget.memory);
    interpreter->SetOption(Quon::MemoryBudgetOption, memory);
    std::istringstream time(budget.time);
    interpreter->SetOption(Quon::TimeBudgetOption, time);
  });
  return interpreter;
}

DocumentLoader::DocumentLoader(Languages& languages, Documents const& documents,
                               Budget const& budget, std::string root)
    : languages_(languages), documents_(documents), budget_(budget) {
  // The root stays at the bottom of `loading_` for the loader's whole life: the cycle check finds
  // it there, and a size of 1 marks its direct imports.
  loading_.push_back(std::move(root));
}

void DocumentLoader::Clear() {
  // Each module before the interpreter that made it.
  for (auto& entry : loaded_) {
    Module& loaded = entry.second;
    std::string ignored;
    if (loaded.plugin) {
      loaded.plugin->Call("Detach", ignored, [&] { loaded.module.reset(); });
      loaded.plugin->Call("Detach", ignored, [&] { loaded.interpreter.reset(); });
    }
  }
  // `sought_` is kept, so `Loaded` still answers for these paths: `Find` recorded each one before
  // it was loaded.
  loaded_.clear();
}

bool DocumentLoader::TextOf(std::string const& path, std::string& text) const {
  if (Document const* open = documents_.FindPath(path)) {
    text = open->text;
    return true;
  }
  std::string problem;
  return examples::ReadSourceFile(path, text, problem);
}

// A relative import starts at the folder of a persistent importer, otherwise at the working
// directory. From /a/b/main.qn, "../lib/x" becomes /a/lib/x and, when that is neither open nor a
// file, /a/lib/x.qn.
std::string DocumentLoader::Find(Quon::Module const& importer, std::string const& import) {
  fs::path file(import);
  if (file.is_relative() && importer.IsPersistent()) {
    file = fs::path(Copy(importer.GetPath())).parent_path() / file;
  }
  std::error_code error;
  if (file.is_relative()) file = fs::absolute(file, error);
  // One spelling for each path lets `loaded_`, `loading_` and `sought_` be compared as plain
  // strings; symbolic links are not resolved.
  file = file.lexically_normal();
  std::string const exact = file.string();
  // Recorded before the test, so a file that does not exist yet counts as looked for.
  sought_.insert(exact);
  if (documents_.FindPath(exact) || fs::is_regular_file(file, error)) return exact;
  // Without an extension: the importer's.
  std::string const extension = fs::path(Copy(importer.GetPath())).extension().string();
  if (!file.has_extension() && !extension.empty()) {
    std::string const named = exact + extension;
    sought_.insert(named);
    if (documents_.FindPath(named) || fs::is_regular_file(named, error)) return named;
  }
  return std::string();
}

Quon::Module* DocumentLoader::Load(Quon::Module const& importer, Substring<char const> import,
                                   Quon::Error& refusal) {
  std::string const text_of_import = Copy(import);
  auto refuse = [&](unsigned code, std::string const& why) -> Quon::Module* {
    refusal = Quon::Error(code);
    refusal << why;
    return nullptr;
  };
  // File functions of the system stop at the first NUL, so such a path would name another file
  // than the one written.
  if (text_of_import.find('\0') != std::string::npos) {
    return refuse(not_found, "cannot import '" + text_of_import + "': the path holds a NUL byte");
  }
  std::string const path = Find(importer, text_of_import);
  if (path.empty()) return refuse(not_found, "no file or open document '" + text_of_import + "'");
  std::string const name = fs::path(path).stem().string();
  // This must come before the lookup in `loaded_`: a module still being compiled has an entry
  // there already, but its module handle is null.
  if (std::find(loading_.begin(), loading_.end(), path) != loading_.end()) {
    return refuse(cycle, "import cycle: '" + text_of_import + "' is being compiled already");
  }
  auto known = loaded_.find(path);
  // When the root imports a and a imports b, `loading_` holds the root and a while b is loaded, so
  // b is not direct and its failure is left out of `failures_`.
  bool const direct = loading_.size() == 1;  // an import of the module compiled
  if (known != loaded_.end()) {
    if (known->second.failed) {
      if (direct) failures_.push_back(Failure{text_of_import, known->second.errors});
      return refuse(failed, "module '" + name + "' has errors");
    }
    // The caller gets a reference of its own; `loaded_` keeps the other until `Clear`.
    known->second.module->Attach();
    return known->second.module.get();
  }
  std::string text;
  if (!TextOf(path, text)) return refuse(not_found, "cannot read '" + path + "'");
  std::string problem;
  Plugin* plugin = languages_.For(path, problem);
  if (!plugin) return refuse(not_found, "cannot import '" + text_of_import + "': " + problem);
  // Nested loads add entries to the map while this reference is in use; a std::map keeps
  // references valid on insertion.
  Module& loaded = loaded_[path];
  loaded.plugin = plugin;
  loaded.interpreter = NewInterpreter(*plugin, *this, budget_, problem);
  if (!loaded.interpreter)
    return refuse(failed, "cannot import '" + text_of_import + "': " + problem);
  auto module = Quon::Adopt(new Quon::Module(name, path));
  module->SetText(text);
  loading_.push_back(path);
  bool done = false;
  bool const called = plugin->Call("Compile", problem, [&] {
    done = loaded.interpreter->Compile(*module) && loaded.interpreter->Execute(*module);
  });
  // `Call` catches what the compile throws, so the pop is reached on failure too and the stack
  // stays balanced.
  loading_.pop_back();
  if (called && done) {
    loaded.module = module;
    module->Attach();  // the caller's
    return module.get();
  }
  Failure failure{text_of_import, {}};
  if (called) {
    plugin->Call("GetErrors", problem, [&] {
      for (Quon::Error const& error : module->GetErrors()) {
        // An error that carries no source is placed in the module being loaded.
        auto const* source = static_cast<Quon::Module const*>(error.GetHandle());
        failure.errors.push_back(RelatedOf(error, source ? source : module.get()));
      }
    });
  }
  // Reached when the compile threw or reported nothing; a failed module thus has at least one
  // error to show.
  if (failure.errors.empty()) {
    Quon::Error error(failed);
    error << (problem.empty() ? "the module did not compile or run" : problem);
    failure.errors.push_back(RelatedOf(error, module.get()));
  }
  // Copied before the next line moves `failure` away.
  loaded.errors = failure.errors;
  if (direct) failures_.push_back(std::move(failure));
  // Its errors name it: it stays as long as they may be read.
  loaded.module = module;
  loaded.failed = true;
  return refuse(failed, "module '" + name + "' has errors");
}

}  // namespace quon_lsp
