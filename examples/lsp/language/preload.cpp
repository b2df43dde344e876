// SPDX-License-Identifier: MIT
// Open documents compiled ahead of the document that imports them.
#include "language/preload.h"

#include <filesystem>
#include <map>
#include <sstream>

#include "source_file.h"

namespace quon_lsp {

namespace fs = std::filesystem;

namespace {

// Compiles the open documents that a document imports before the document itself, so that the
// plug-in finds the editor's text. `Imports` asks the tooling what one file imports, on a separate
// interpreter whose modules are dropped when `Preload` returns. `Preload` walks those answers
// depth first, which lists imported files ahead of their importers, then compiles the open ones in
// that order with the document's own interpreter and hands the modules to the caller.
constexpr unsigned kMaxDepth = 64;

std::string NameOf(std::string const& path) { return fs::path(path).stem().string(); }

// Finds what files import, through the plug-in's tooling, on compiles by
// one interpreter of its own.
class Imports {
 public:
  // When no interpreter can be made, `interpreter_` stays null and `Of` finds no imports, so
  // nothing is preloaded.
  Imports(Plugin& plugin, Documents const& documents, Budget const& budget)
      : plugin_(plugin), documents_(documents) {
    std::string problem;
    plugin_.Call("NewInterpreter", problem, [&] {
      interpreter_ = Quon::Adopt(plugin_.library().NewInterpreter());
      if (!interpreter_) return;
      std::istringstream memory(budget.memory);
      interpreter_->SetOption(Quon::MemoryBudgetOption, memory);
    });
  }
  ~Imports() {
    std::string ignored;
    plugin_.Call("Detach", ignored, [&] { modules_.clear(); });
    plugin_.Call("Detach", ignored, [&] { interpreter_.reset(); });
  }
  Imports(Imports const&) = delete;
  Imports& operator=(Imports const&) = delete;

  // The files that the module at `path` imports; `text` is its text, or
  // null to read it (the open document's, else the file's).
  std::vector<std::string> Of(std::string const& path, std::string const* text) {
    std::vector<std::string> found;
    std::string read;
    if (!text) {
      Document const* open = documents_.FindPath(path);
      std::string problem;
      if (open) {
        read = open->text;
      } else if (!examples::ReadSourceFile(path, read, problem)) {
        return found;
      }
      text = &read;
    }
    if (!interpreter_) return found;
    auto module = Quon::Adopt(new Quon::Module(NameOf(path), path));
    module->SetText(*text);
    Quon::Tooling& tooling = *plugin_.tooling();
    std::string problem;
    plugin_.Call("Compile", problem, [&] {
      // The result is not tested: symbols are asked for even when the text has errors, as it often
      // does while being typed.
      interpreter_->Compile(*module);
      std::vector<Quon::Tooling::Symbol> symbols;
      tooling.GetSymbols(*interpreter_, *module, symbols);
      for (Quon::Tooling::Symbol const& symbol : symbols) {
        if (symbol.kind != Quon::Tooling::Kind::kModule) continue;
        Quon::Tag use;
        Quon::Tooling::Symbol imported;
        // An import that leads to no file is skipped. The others are normalised, since the walk
        // compares paths as strings.
        if (tooling.Resolve(*interpreter_, *module, symbol.span.GetOffset(), use, imported) &&
            !imported.path.empty()) {
          found.push_back(fs::path(imported.path).lexically_normal().string());
        }
      }
    });
    modules_.push_back(module);  // tags may name it
    return found;
  }

 private:
  Plugin& plugin_;
  Documents const& documents_;
  Quon::Handle<Quon::Interpreter> interpreter_;
  std::vector<Quon::Handle<Quon::Module>> modules_;  // given back before the interpreter
};

}  // namespace

Preloaded Preload(Plugin& plugin, Quon::Interpreter& interpreter, std::string const& root,
                  std::string const& text, Documents const& documents, Budget const& budget) {
  Preloaded preloaded;
  std::string const extension = fs::path(root).extension().string();
  bool others = false;
  for (auto const& [uri, document] : documents.all()) {
    others = others || (document.path != root && !document.path.empty() &&
                        fs::path(document.path).extension().string() == extension);
  }
  // Without another open document of this extension there is nothing to compile ahead, so the walk
  // is spared.
  if (root.empty() || !plugin.tooling() || !others) return preloaded;

  Imports imports(plugin, documents, budget);
  std::map<std::string, bool> leads;  // by file: whether it imports `root`, once visited
  std::vector<std::string> order;     // importers after what they import
  std::set<std::string> visiting;
  // True when the file at `path` imports `root`, directly or not.
  auto visit = [&](auto& self, std::string const& path, std::string const* own,
                   unsigned depth) -> bool {
    visiting.insert(path);
    bool back = false;
    // Limits the recursion: a file at the maximum depth is not asked for its imports and counts as
    // not leading back.
    if (depth < kMaxDepth) {
      for (std::string const& imported : imports.Of(path, own)) {
        preloaded.imports.insert(imported);
        if (imported == root) {
          back = true;
        } else if (visiting.count(imported) == 0) {
          auto known = leads.find(imported);
          // `back` stands last on purpose: put first, it would short-circuit once true, and the
          // remaining imports would be neither visited nor listed.
          back =
              (known != leads.end() ? known->second : self(self, imported, nullptr, depth + 1)) ||
              back;
        }
      }
    }
    visiting.erase(path);
    leads[path] = back;
    if (!back && path != root) order.push_back(path);
    return back;
  };
  visit(visit, root, &text, 0);

  for (std::string const& path : order) {
    Document const* open = documents.FindPath(path);
    // Files that are not open are left to the plug-in's own reading, and the extension test keeps
    // other languages away from this interpreter.
    if (!open || fs::path(path).extension().string() != extension) continue;
    auto module = Quon::Adopt(new Quon::Module(NameOf(path), path));
    module->SetText(open->text);
    std::string problem;
    // A module that fails to compile is still handed back with the others.
    plugin.Call("Compile", problem, [&] { interpreter.Compile(*module); });
    preloaded.modules.push_back(module);
  }
  return preloaded;
}

}  // namespace quon_lsp
