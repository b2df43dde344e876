// SPDX-License-Identifier: MIT
// Qn's editor tooling.
#include "face/tooling.h"

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "code/runner.h"
#include "front/lexer.h"
#include "front/parser.h"
#include "front/spellings.h"
#include "front/walk.h"
#include "phases/unit.h"
#include "source_file.h"

// GCC 12 at -O3 takes the free of a vector's own storage, inlined here, for
// a free at an offset into it (-Wfree-nonheap-object): a false positive.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
#endif

namespace qn {

namespace {

namespace fs = std::filesystem;
using Symbol = Quon::Tooling::Symbol;
using SymbolKind = Quon::Tooling::Kind;

std::string Text(Substring<char const> text) { return std::string(text.begin(), text.end()); }

// The file that `import` names from `module`, as the interpreter finds it.
std::string ImportedPath(Quon::Module const& module, Import const& import) {
  // For module "a/b/m.qn" and import "../x", the path becomes "a/b/../x", then "a/b/../x.qn" when
  // no such file exists, and is returned as "a/x.qn". An absolute import path replaces the
  // directory, as the path operator does.
  fs::path file(import.path);
  if (module.IsPersistent()) file = fs::path(Text(module.GetPath())).parent_path() / file;
  std::error_code error;
  // The overload with an error code doesn't throw: a path that can't be examined counts as one
  // that doesn't exist.
  if (!fs::exists(file, error) && !file.has_extension()) file += ".qn";
  // Normalizing is by text alone, with no look at links. Imports::Find uses the result as its key,
  // so two spellings of one path must come out equal here.
  return file.lexically_normal().string();
}

// The bindings of an environment, in its order.
struct Binding {
  std::string name;
  std::string type;
};
std::vector<Binding> BindingsOf(Quon::Environment const* environment) {
  struct Collect final : Quon::Environment::Visitor {
    bool Visit(Quon::Signature const& signature, Quon::Value const*) override {
      found.push_back(Binding{Text(signature.GetName()), Text(signature.GetType())});
      return true;
    }
    std::vector<Binding> found;
  } collect;
  if (environment) environment->Accept(collect);
  return collect.found;
}

// The nodes right below `node`, in the order of the text.
std::vector<Syntax*> Children(Syntax& node) {
  // Children copies the pointers without testing them for null; PathTo makes that test before it
  // follows one.
  auto list = [](Syntax** items, std::uint32_t count) {
    return std::vector<Syntax*>(items, items + count);
  };
  switch (node.kind) {
    case Kind::kUnary:
      return {static_cast<Unary&>(node).operand};
    case Kind::kBinary:
      return {static_cast<Binary&>(node).left, static_cast<Binary&>(node).right};
    case Kind::kConditional: {
      auto& conditional = static_cast<Conditional&>(node);
      return {conditional.condition, conditional.then, conditional.otherwise};
    }
    case Kind::kCall: {
      auto& call = static_cast<Call&>(node);
      std::vector<Syntax*> children{call.callee};
      children.insert(children.end(), call.arguments, call.arguments + call.count);
      return children;
    }
    case Kind::kBlock: {
      auto& block = static_cast<Block&>(node);
      std::vector<Syntax*> children = list(block.statements, block.count);
      children.push_back(block.result);
      return children;
    }
    case Kind::kLet:
      return {static_cast<Let&>(node).init};
    case Kind::kDefinition:
      return {static_cast<Definition&>(node).body};
    case Kind::kLambda:
      return {static_cast<Lambda&>(node).body};
    case Kind::kPrint:
      return list(static_cast<Print&>(node).arguments, static_cast<Print&>(node).count);
    case Kind::kEvaluation:
      return {static_cast<Evaluation&>(node).expression};
    case Kind::kRoot:
      return list(static_cast<Root&>(node).statements, static_cast<Root&>(node).count);
    case Kind::kList:
    case Kind::kRecord:
    case Kind::kIndex:
    case Kind::kSlice:
    case Kind::kMember:
    case Kind::kUpdate: {
      std::vector<Syntax*> children;
      EachPart(static_cast<Parts&>(node), [&](Syntax& part) { children.push_back(&part); });
      return children;
    }
    case Kind::kField: {
      auto& field = static_cast<Field&>(node);
      // A folded field has one child, the whole expression, which stands in place of target and
      // key.
      if (field.folded) return {field.whole};
      return {field.target, field.key};
    }
    case Kind::kComprehension: {
      auto& comprehension = static_cast<Comprehension&>(node);
      std::vector<Syntax*> children;
      for (std::uint32_t i = 0; i < comprehension.count; ++i) {
        children.push_back(comprehension.clauses[i].source);
        if (comprehension.clauses[i].condition) {
          children.push_back(comprehension.clauses[i].condition);
        }
      }
      children.push_back(comprehension.result);
      return children;
    }
    // The leaves, where a path ends. They are listed instead of covered by a default, so that a
    // compiler that checks switches over enumerations can point out a kind added later.
    case Kind::kLiteral:
    case Kind::kName:
    case Kind::kImport:
      break;
  }
  return {};
}

// Here extent is the offset where the span ends, not a length, and both ends count. A name from 4
// to 7 is covered at 4, 5, 6 and 7, so a cursor right behind its last letter is still on it.
bool Covers(unsigned offset, unsigned extent, unsigned at) { return offset <= at && at <= extent; }

// Finds imported modules through the interpreter, which compiles each file
// once: the module asked about was compiled by it, and its imports with it.
class Imports final : public Importer {
 public:
  Imports(Quon::Interpreter& interpreter, Quon::Module& module)
      : interpreter_(interpreter), module_(module) {}

  // The compiled program of the file `import` names, or null.
  Program* Find(qn::Import const& import) {
    // Results are remembered by path, null ones too, so a file that could not be read or compiled
    // is tried once in the life of this object.
    std::string const path = ImportedPath(module_, import);
    auto found = programs_.find(path);
    if (found != programs_.end()) return found->second;
    Program* program = nullptr;
    // What the module's compile loaded through its host (the editor's text,
    // say), before the file.
    if (auto const* compiled = dynamic_cast<Program const*>(module_.GetState())) {
      for (auto const& state : compiled->loaded) {
        auto* loaded = dynamic_cast<Program*>(state.get());
        if (loaded && loaded->module &&
            fs::path(Text(loaded->module->GetPath())).lexically_normal().string() == path) {
          program = loaded;
        }
      }
    }
    if (program) {
      programs_.emplace(path, program);
      return program;
    }
    std::string text;
    std::string problem;
    // A module that imports its own path is not read and compiled again from here; its entry stays
    // null.
    if (path != Text(module_.GetPath()) && examples::ReadSourceFile(path, text, problem)) {
      // The new module's first reference goes to the handle. For "lib/list.qn" the module is named
      // "list" and keeps the whole path.
      auto module = Quon::Adopt(new Quon::Module(fs::path(path).stem().string(), path));
      module->SetText(text);
      // A file compiled already shares its state, which the interpreter keeps.
      if (interpreter_.Compile(*module)) {
        program = dynamic_cast<Program*>(module->GetState());
        // The map holds bare pointers, so the module that owns this program has to be kept for as
        // long as the map is.
        if (program) held_.push_back(module);
      }
    }
    programs_.emplace(path, program);
    return program;
  }

  // A failed lookup becomes an error at the import statement, and null tells the caller that there
  // is no program.
  Program* Import(Unit& unit, qn::Import const& statement) override {
    Program* program = Find(statement);
    if (!program) unit.diagnostics.Report(statement.Fault(kImportFailed, "cannot import"));
    return program;
  }
  // The programs looked at never run, so no module is loaded for them.
  Quon::Module* Load(Unit& unit, qn::Import const& statement) override {
    unit.diagnostics.Report(statement.Fault(kImportFailed, "not loaded while looked at"));
    return nullptr;
  }
  // False whether or not the interpreter has a loader, since Find looks by itself through what a
  // loader brought in.
  bool Loads() const override { return false; }

 private:
  Quon::Interpreter& interpreter_;
  Quon::Module& module_;
  std::map<std::string, Program*> programs_;
  std::vector<Quon::Handle<Quon::Module>> held_;
};

// What the programs of an analysis would run on: nothing, since they never
// run.
class NoRunner final : public Runner {
 public:
  Cell Call(FunctionObject const&, Cell const*, std::uint32_t) override {
    Quon::Error error(kModuleGone);
    Quon::OnError(error << "a program being looked at does not run");
  }
  Cell CallValue(Cell const&, Cell const*, std::uint32_t) override {
    Quon::Error error(kModuleGone);
    Quon::OnError(error << "a program being looked at does not run");
  }
  // This call takes over the references in its arguments, so it gives each back before it raises
  // the error; otherwise they would leak.
  Cell CallValueTaking(Cell const&, Cell* arguments, std::uint32_t count) override {
    for (std::uint32_t i = 0; i < count; ++i) Release(arguments[i]);
    Quon::Error error(kModuleGone);
    Quon::OnError(error << "a program being looked at does not run");
  }
};

// One parse of a module's text, and the types of its top-level names when
// it parsed cleanly.
class Analysis {
 public:
  Analysis(Quon::Interpreter& interpreter, Quon::Module& module)
      : interpreter_(interpreter),
        module_(module),
        names_(Quon::Adopt(Quon::NewDefaultNames())),
        runner_(Quon::Adopt(new NoRunner)),
        program_(Quon::Handle<Program>::Adopt(
            new Program(module, *names_, *interpreter.GetEnvironment(), *runner_))),
        imports_(interpreter, module),
        unit_(module, *program_, imports_) {
    // The root is set after Parse has returned. When the overflow comes out of Parse, it stays
    // null, so whoever uses root() has to test it.
    try {
      Scanner scanner(*names_, unit_.diagnostics);
      // Tags made by the scanner name this module, so their offsets are offsets into its text.
      scanner.SetText(module.GetText(), &module);
      Builder parser(*unit_.tree, unit_.literals, unit_.diagnostics, module);
      root_ = static_cast<Root*>(parser.Parse(scanner));
      unit_.root = root_;
    } catch (Diagnostics::Overflow const&) {  // answers from what parsed
    }
  }

  Root* root() const { return root_; }

  // The type text of a top-level definition: the inferred one when the
  // module resolved, else what its form says.
  std::string TypeOf(Syntax const& statement) const {
    // The start value lies beyond any real table of globals, so a statement that is neither a let
    // nor a definition fails the bound check below. Without a resolved type, a definition still
    // gets a function type from its number of parameters, and a let gets an empty text.
    std::uint32_t slot = 0xFFFFFFFF;
    if (statement.kind == Kind::kLet) slot = static_cast<Let const&>(statement).slot;
    if (statement.kind == Kind::kDefinition) slot = static_cast<Definition const&>(statement).slot;
    if (unit_.resolved && slot < unit_.globals.size()) return unit_.globals[slot].type.Text();
    if (statement.kind == Kind::kDefinition) {
      return Type::Fn(static_cast<Definition const&>(statement).arity).Text();
    }
    return std::string();
  }

  // The symbol of a top-level statement that defines something (null name
  // for one that does not).
  Symbol Define(Syntax const& statement) {
    // The span takes in the whole statement and the name span just the name. A statement that
    // defines nothing keeps an empty name, which GetSymbols skips and Visible drops. A null name
    // in the tree is turned into an empty one, as a string can't be built from null.
    Symbol symbol;
    symbol.span = statement.GetTag();
    if (statement.kind == Kind::kLet) {
      auto const& let = static_cast<Let const&>(statement);
      symbol.name = let.name ? let.name : "";
      symbol.kind = SymbolKind::kValue;
      symbol.name_span = Quon::Tag(let.name_offset, let.name_extent, &module_);
      symbol.type = TypeOf(statement);
    } else if (statement.kind == Kind::kDefinition) {
      auto const& definition = static_cast<Definition const&>(statement);
      symbol.name = definition.name ? definition.name : "";
      symbol.kind = SymbolKind::kFunction;
      symbol.name_span = Quon::Tag(definition.name_offset, definition.name_extent, &module_);
      symbol.type = TypeOf(statement);
    } else if (statement.kind == Kind::kImport) {
      auto const& import = static_cast<Import const&>(statement);
      symbol.name = import.path;
      symbol.kind = SymbolKind::kModule;
      // An import has no name of its own to point at, so the statement serves as both spans.
      symbol.name_span = symbol.span;
    }
    return symbol;
  }

  // The nodes from the root down to the innermost one that covers `at`.
  std::vector<Syntax*> PathTo(unsigned at) const {
    // The root comes first, without a test of its span, and the top-level statement second, so
    // callers read a size below 2 as "no statement here". In "let x = a + b;", offset 12 gives
    // root, let, binary and the name b.
    std::vector<Syntax*> path;
    Syntax* node = root_;
    while (node) {
      path.push_back(node);
      Syntax* next = nullptr;
      for (Syntax* child : Children(*node)) {
        // Where two children touch, the first wins: in "a+b", offset 1 is the end of a and leads
        // to a.
        if (child && Covers(child->offset, child->extent, at)) {
          next = child;
          break;
        }
      }
      node = next;
    }
    return path;
  }

  // Every name visible at `at` along `path`, innermost first, each once:
  // block lets and parameters, then the module's own, the imports', the
  // builtins.
  std::vector<Symbol> Visible(std::vector<Syntax*> const& path, unsigned at) {
    // The order of the steps below is the shadowing rule: the first symbol added under a name
    // stays and later ones are dropped. Moving a step changes what a name resolves to.
    std::vector<Symbol> visible;
    std::set<std::string> seen;
    auto add = [&](Symbol symbol) {
      if (!symbol.name.empty() && seen.insert(symbol.name).second) visible.push_back(symbol);
    };
    // Walked from the innermost node outwards, so that inner scopes hide outer ones.
    for (auto node = path.rbegin(); node != path.rend(); ++node) {
      if ((*node)->kind == Kind::kBlock) {
        auto& block = static_cast<Block&>(**node);
        // Backwards, so that of two lets of the same name in a block the later one is found.
        for (std::uint32_t i = block.count; i-- > 0;) {
          Syntax const& statement = *block.statements[i];
          // A let counts from its end on: one that ends at 20 is visible at 20 but not at 19. So
          // in its own initializer, the same name means an outer one.
          if (statement.kind != Kind::kLet || statement.extent > at) continue;
          auto const& let = static_cast<Let const&>(statement);
          Symbol symbol;
          symbol.name = let.name ? let.name : "";
          symbol.span = let.GetTag();
          symbol.name_span = Quon::Tag(let.name_offset, let.name_extent, &module_);
          add(symbol);
        }
      } else if ((*node)->kind == Kind::kDefinition) {
        auto& definition = static_cast<Definition&>(**node);
        for (std::uint32_t i = 0; i < definition.arity; ++i) {
          Symbol symbol;
          symbol.name = definition.parameters[i];
          unsigned const start = definition.parameter_offsets[i];
          // The tree keeps where a parameter starts but not where it ends, so the end comes from
          // its length: "count" at 10 spans 10 to 15.
          symbol.name_span =
              Quon::Tag(start, start + static_cast<unsigned>(std::strlen(definition.parameters[i])),
                        &module_);
          symbol.span = symbol.name_span;
          add(symbol);
        }
      }
    }
    if (root_) {
      // Top-level names are listed wherever they stand, also behind the offset. The imports wait
      // for a second loop, so that a name of the module hides an imported one even when the import
      // comes first in the text.
      for (std::uint32_t i = 0; i < root_->count; ++i) {
        if (root_->statements[i]->kind != Kind::kImport) add(Define(*root_->statements[i]));
      }
      for (std::uint32_t i = 0; i < root_->count; ++i) {
        if (root_->statements[i]->kind != Kind::kImport) continue;
        auto const& import = static_cast<Import const&>(*root_->statements[i]);
        Program* imported = imports_.Find(import);
        if (!imported) continue;
        for (Binding const& binding : BindingsOf(imported->exports.get())) {
          add(Elsewhere(*imported, binding));
        }
      }
    }
    // Last, so that anything else hides a builtin. A builtin gets no path and no span, having no
    // place in a text.
    for (Binding const& binding : BindingsOf(interpreter_.GetEnvironment())) {
      Symbol symbol;
      symbol.name = binding.name;
      symbol.type = binding.type;
      symbol.kind = SymbolKind::kBuiltin;
      add(symbol);
    }
    return visible;
  }

  // The import statements with the programs they load.
  std::vector<std::pair<Import const*, Program*>> ImportsHere() {
    // Imports whose program could not be found are listed with null, which the caller has to test.
    // Without a root the list is empty.
    std::vector<std::pair<Import const*, Program*>> found;
    for (std::uint32_t i = 0; root_ && i < root_->count; ++i) {
      if (root_->statements[i]->kind != Kind::kImport) continue;
      auto const* import = static_cast<Import const*>(root_->statements[i]);
      found.emplace_back(import, imports_.Find(*import));
    }
    return found;
  }

  std::string PathOf(Import const& import) const { return ImportedPath(module_, import); }

 private:
  // An imported name, with the place of its definition in its own file.
  Symbol Elsewhere(Program& imported, Binding const& binding) {
    Symbol symbol;
    symbol.name = binding.name;
    symbol.type = binding.type;
    // A first answer from the type's text, which stands when the import's own text shows no such
    // definition.
    symbol.kind = binding.type.rfind("fn(", 0) == 0 ? SymbolKind::kFunction : SymbolKind::kValue;
    symbol.path = Text(imported.module->GetPath());
    // One parse for each imported program, kept for its further names. Building it looks up none
    // of that module's own imports, so imports that form a circle cause no endless descent.
    std::unique_ptr<Analysis>& parsed = elsewhere_[&imported];
    if (!parsed) parsed = std::make_unique<Analysis>(interpreter_, *imported.module);
    Analysis& there = *parsed;
    for (std::uint32_t i = 0; there.root() && i < there.root()->count; ++i) {
      Symbol defined = there.Define(*there.root()->statements[i]);
      // A module symbol is named by its import path, so an import of "list" could be taken for a
      // binding called list without the second test.
      if (defined.name == binding.name && defined.kind != SymbolKind::kModule) {
        // These offsets belong to the file in symbol.path, not to the module asked about; compare
        // them with an offset there only after testing that the path is empty.
        symbol.span = defined.span;
        symbol.name_span = defined.name_span;
        symbol.kind = defined.kind;
        break;
      }
    }
    return symbol;
  }

  Quon::Interpreter& interpreter_;
  Quon::Module& module_;
  // The order of these fields matters: they are built from top to bottom and destroyed in reverse.
  // The program uses the names and the runner, and the unit uses the program and the imports, so
  // each must come after what it uses.
  Quon::Handle<Quon::Names> names_;
  Quon::Handle<NoRunner> runner_;
  Quon::Handle<Program> program_;
  Imports imports_;
  Unit unit_;
  Root* root_ = nullptr;
  std::map<Program const*, std::unique_ptr<Analysis>> elsewhere_;  // each import's, once
};

// The analysis of the text before `cut` ended so that the statement being
// written there parses, for a text whose statement there does not (as while
// it is typed): the brackets still open are closed, after a few guesses at
// what the statement lacks. Null when no guess parses.
struct Repaired {
  // Declared before the analysis, which refers to it, so that it is destroyed after it.
  Quon::Handle<Quon::Module> module;
  std::unique_ptr<Analysis> analysis;
};
Repaired Repair(Quon::Interpreter& interpreter, Quon::Module& module, unsigned cut) {
  Substring<char const> const text = module.GetText();
  if (cut > text.size()) return Repaired();
  // The candidates begin with this unchanged text, so an offset up to the cut means the same place
  // in the module and in its repair.
  std::string const prefix(text.begin(), text.begin() + cut);
  std::vector<unsigned short> open;  // the brackets still open, outermost first
  {
    // A name table and diagnostics of its own keep this scan, which just counts brackets, from
    // leaving errors anywhere else.
    auto const names = Quon::Adopt(Quon::NewDefaultNames());
    Diagnostics ignored(module);
    Scanner scanner(*names, ignored);
    scanner.SetText(Substring<char const>(prefix.data(), prefix.data() + prefix.size()), &module);
    try {
      while (Quon::Token* token = scanner.NextToken()) {
        unsigned short const code = token->GetToken();
        if (code == kEnd) break;
        if (code == kLeftParen || code == kLeftBrace) open.push_back(code);
        // A closing bracket counts when it matches the innermost open one; a stray one is passed
        // over and the list stays as it is.
        bool const closes = (code == kRightParen && !open.empty() && open.back() == kLeftParen) ||
                            (code == kRightBrace && !open.empty() && open.back() == kLeftBrace);
        if (closes) open.pop_back();
      }
    } catch (Diagnostics::Overflow const&) {
      return Repaired();
    }
  }
  // Tried from the smallest addition to the largest, at most 4 x 3 x 2 = 24 candidates, each
  // parsed anew. For "let x = f(a +" the first is "let x = f(a +);" and the second "let x = f(a +
  // 0);", which supplies the operand.
  static constexpr char const* kFillers[] = {"", " 0", " 0 else 0", " then 0 else 0"};
  static constexpr char const* kBraces[] = {" }", " 0 }", "; 0 }"};
  static constexpr char const* kParens[] = {")", " 0)"};
  for (char const* filler : kFillers) {
    for (char const* brace : kBraces) {
      for (char const* paren : kParens) {
        std::string candidate = prefix + filler;
        // The innermost bracket is closed first: after "f({" the brace is closed and then the
        // parenthesis.
        for (auto bracket = open.rbegin(); bracket != open.rend(); ++bracket) {
          candidate += *bracket == kLeftParen ? paren : brace;
        }
        candidate += ";\n";
        Repaired repaired;
        // The copy keeps the module's path, because relative imports are resolved against its
        // directory.
        repaired.module = Quon::Adopt(new Quon::Module(module.GetName(), module.GetPath()));
        repaired.module->SetText(candidate);
        repaired.analysis = std::make_unique<Analysis>(interpreter, *repaired.module);
        // A guess is taken when the parser kept a top-level statement that covers the cut.
        if (repaired.analysis->PathTo(cut).size() >= 2) return repaired;
      }
      if (open.empty()) break;  // the closers make no difference
    }
  }
  return Repaired();
}

class QnTooling final : public Quon::Tooling {
 public:
  HRESULT QueryInterface(IID const& iid, void** object) override {
    if (!object) return E_POINTER;
    *object = iid == GetInterfaceID() ? this : nullptr;
    if (!*object) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++count_; }
  // The count stops at 1 and nothing is deleted, as the object is a static one.
  ULONG Release() override { return count_ > 1 ? --count_ : 1; }

  // Symbols are appended in the order of the text, behind what the vector already holds. The
  // result is false when the text gave no tree, and true for a text without definitions.
  bool GetSymbols(Quon::Interpreter& interpreter, Quon::Module& module,
                  std::vector<Symbol>& symbols) override {
    Analysis analysis(interpreter, module);
    Root* root = analysis.root();
    if (!root) return false;
    for (std::uint32_t i = 0; i < root->count; ++i) {
      Symbol symbol = analysis.Define(*root->statements[i]);
      if (symbol.name.empty()) continue;
      symbols.push_back(std::move(symbol));
    }
    return true;
  }

  bool Resolve(Quon::Interpreter& interpreter, Quon::Module& module, unsigned offset,
               Quon::Tag& use, Symbol& symbol) override {
    Analysis analysis(interpreter, module);
    if (analysis.PathTo(offset).size() >= 2)
      return ResolveIn(analysis, module, offset, use, symbol);
    // A statement being written: the text up to the end of the name there.
    Substring<char const> const text = module.GetText();
    // The cut moves to the end of the word, so that the repair holds the whole name: in "let x =
    // foo(" with offset 9 it moves to 11, and the text kept is "let x = foo".
    unsigned end = offset;
    auto const word = [](char c) {
      return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    while (end < text.size() && word(text.begin()[end])) ++end;
    Repaired repaired = Repair(interpreter, module, end);
    return repaired.analysis && ResolveIn(*repaired.analysis, module, offset, use, symbol);
  }

 private:
  static bool ResolveIn(Analysis& analysis, Quon::Module& module, unsigned offset, Quon::Tag& use,
                        Symbol& symbol) {
    std::vector<Syntax*> const path = analysis.PathTo(offset);
    if (path.size() < 2) return false;
    // The path's second entry is the top-level statement and its last the innermost node; they are
    // the same node when nothing below the statement covers the offset.
    Syntax& statement = *path[1];
    Syntax& node = *path.back();
    // An offset anywhere on an import stands for the file it names. The path is worked out without
    // compiling that file, so this also answers for an import that fails.
    if (statement.kind == qn::Kind::kImport) {
      auto const& import = static_cast<Import const&>(statement);
      symbol = Symbol();
      symbol.name = import.path;
      symbol.kind = SymbolKind::kModule;
      symbol.path = analysis.PathOf(import);
      use = statement.GetTag();
      return true;
    }
    // A definition's own name.
    if (node.kind == qn::Kind::kLet || node.kind == qn::Kind::kDefinition) {
      // Define serves top-level statements, whose types it looks up; a let inside a block gets its
      // symbol by hand below, without a type. The innermost node is a let or a definition when the
      // offset is outside its initializer or body.
      Symbol defined = path.size() == 2 ? analysis.Define(node) : Symbol();
      if (path.size() > 2 && node.kind == qn::Kind::kLet) {
        auto const& let = static_cast<Let const&>(node);
        defined.name = let.name ? let.name : "";
        defined.span = let.GetTag();
        defined.name_span = Quon::Tag(let.name_offset, let.name_extent, &module);
      }
      if (!defined.name.empty() &&
          Covers(defined.name_span.GetOffset(), defined.name_span.GetExtent(), offset)) {
        use = defined.name_span;
        symbol = defined;
        return true;
      }
      if (node.kind == qn::Kind::kDefinition) {  // one of its parameters
        for (Symbol const& visible : analysis.Visible(path, offset)) {
          // An imported name's span counts in another file, so one at 10 to 15 there would seem to
          // cover offset 12 here; the test for an empty path rules it out.
          if (Covers(visible.name_span.GetOffset(), visible.name_span.GetExtent(), offset) &&
              visible.path.empty()) {
            use = visible.name_span;
            symbol = visible;
            return true;
          }
        }
      }
      return false;
    }
    if (node.kind != qn::Kind::kName) return false;
    auto const& name = static_cast<Name const&>(node);
    if (!name.name) return false;
    // Visible lists inner names first and each name once, so the first match is the binding in
    // force at this offset.
    for (Symbol const& visible : analysis.Visible(path, offset)) {
      if (visible.name == name.name) {
        use = node.GetTag();
        symbol = visible;
        return true;
      }
    }
    return false;
  }

 public:
  bool GetCompletions(Quon::Interpreter& interpreter, Quon::Module& module, unsigned offset,
                      std::vector<Symbol>& completions) override {
    Analysis analysis(interpreter, module);
    // Names already offered. Each source below adds just what is new, so the order of the sources
    // decides which symbol stands for a name that several of them have.
    std::set<std::string> seen;
    auto add = [&](std::vector<Symbol> symbols) {
      for (Symbol& symbol : symbols) {
        if (seen.insert(symbol.name).second) completions.push_back(std::move(symbol));
      }
    };
    // The scopes of a statement being written come from its repair; the
    // module's other names from the text as it is.
    std::vector<Syntax*> const path = analysis.PathTo(offset);
    std::vector<Symbol> others;  // of the repair: the builtins and imported names
    if (path.size() < 2) {
      Repaired repaired = Repair(interpreter, module, offset);
      if (repaired.analysis) {
        for (Symbol& symbol :
             repaired.analysis->Visible(repaired.analysis->PathTo(offset), offset)) {
          // Names from the repaired text itself, among them the lets and parameters around the
          // offset, go in first; imported names and builtins have to wait.
          bool const own = symbol.path.empty() && symbol.kind != SymbolKind::kBuiltin;
          (own ? completions : others).push_back(std::move(symbol));
          // The name is read from the list because the symbol has been moved from.
          if (own) seen.insert(completions.back().name);
        }
      }
    }
    // Adds the top-level names behind the offset, which the repair's shortened text lacks. It
    // comes before the names put aside, so that such a definition hides an import or builtin of
    // the same name.
    add(analysis.Visible(path, offset));
    add(std::move(others));
    for (auto const& [import, program] : analysis.ImportsHere()) {
      if (!program || !seen.insert(program->name).second) continue;
      Symbol symbol;
      symbol.name = program->name;
      symbol.kind = SymbolKind::kModule;
      symbol.path = analysis.PathOf(*import);
      completions.push_back(std::move(symbol));
    }
    for (Spelling const& spelling : kSpellings) {
      // Spellings that start with a lower-case letter are offered as words; operators and
      // punctuation are left out.
      bool const word =
          !spelling.text.empty() && spelling.text[0] >= 'a' && spelling.text[0] <= 'z';
      if (!word || !seen.insert(std::string(spelling.text)).second) continue;
      Symbol symbol;
      symbol.name = std::string(spelling.text);
      symbol.kind = SymbolKind::kKeyword;
      completions.push_back(std::move(symbol));
    }
    return true;
  }

 private:
  ULONG count_ = 1;  // its own, never given back
};

}  // namespace

// Built at the first call and shared by all callers. No reference is added here; QueryInterface
// adds the one a host gets.
Quon::Tooling& TheTooling() {
  static QnTooling tooling;
  return tooling;
}

}  // namespace qn
