// SPDX-License-Identifier: MIT
// The Qn interpreter.
#include "face/interpreter.h"

#include <quon/plugin.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <limits>
#include <new>
#include <stdexcept>

#include "bridge/bridge.h"
#include "face/interactive.h"
#include "file_source.h"
#include "front/lexer.h"
#include "front/parser.h"
#include "front/skim.h"
#include "phases/compile.h"
#include "run/builtins.h"
#include "run/machine.h"
#include "source_file.h"
#include "support/budget.h"
#include "support/large_stack.h"
#include "support/scratch.h"

namespace qn {

namespace {

namespace fs = std::filesystem;

// An imported file of at most this many bytes is read whole: held whole, its
// text takes less memory than the pieces it would be read in, and the file
// is read once. A longer one is read in pieces, as a host's long input is,
// when the host gave its own module that way (a host that gave the whole
// text may show places in the imported modules from their texts).
constexpr std::uintmax_t kWholeFileBytes = std::uintmax_t{64} << 10;

// Sets a flag for as long as it lives, and then gives it back its value.
class Setting {
 public:
  Setting(bool& flag, bool value) : flag_(flag), was_(flag) { flag_ = value; }
  ~Setting() { flag_ = was_; }
  Setting(Setting const&) = delete;
  Setting& operator=(Setting const&) = delete;

 private:
  bool& flag_;
  bool const was_;
};

// The key under which a module with this path is kept.
std::string Key(std::string const& path) {
  std::error_code error;
  fs::path canonical = fs::weakly_canonical(fs::path(path), error);
  // Running out of memory must not give the same file a second key.
  if (error == std::errc::not_enough_memory) throw std::bad_alloc();
  return error ? path : canonical.string();
}

std::string PathOf(Quon::Module const& module) {
  Substring<char const> path = module.GetPath();
  return std::string(path.begin(), path.end());
}

Quon::Tag Nowhere(Quon::Module& module) { return Quon::Tag(0xFFFFFFFF, 0xFFFFFFFF, &module); }

}  // namespace

Interpreter::Interpreter(Quon::Loader* loader)
    : loader_(loader ? Quon::Share(loader) : Quon::Handle<Quon::Loader>()),
      names_(Quon::Adopt(Quon::NewDefaultNames())),
      environment_(Quon::Adopt(NewBuiltins())),
      out_(&std::cout),
      run_(Quon::Adopt(new qn::Run(
          std::cout,
          Host{CallForeign, static_cast<Cell (*)(Quon::Value const*)>(Adopt), PublishExports}))) {
  phases_[0] = Quon::Adopt(NewResolvePhase());
  phases_[1] = Quon::Adopt(NewCheckPhase());
  phases_[2] = Quon::Adopt(NewDeclarePhase());
  phases_[3] = Quon::Adopt(NewCompilePhase());
  Quon::Phase* const steps[] = {phases_[0].get(), phases_[1].get(), phases_[2].get(),
                                phases_[3].get()};
  // The composition holds its own references on the steps.
  pipeline_ = Quon::Adopt(Quon::NewDefaultPhase(Range<Quon::Phase* const>(steps, steps + 4)));
}

Interpreter::~Interpreter() = default;

bool Interpreter::GetOption(unsigned int option, std::ostream& value) const {
  switch (option) {
    case kInteractiveOption:
      value << (interactive_ ? 1 : 0);
      return true;
    case budget::kMemoryOption:
      value << run_->account().memory();
      return true;
    case budget::kTimeOption:
      value << run_->time_budget().count();
      return true;
    case budget::kMemoryUsedOption:
      value << run_->account().used();
      return true;
    case kTreePeakOption:
      value << tree_peak_;
      return true;
    case kTextPeakOption:
      value << text_peak_;
      return true;
    default:
      return false;
  }
}

bool Interpreter::SetOption(unsigned int option, std::istream& value) {
  // The whole text is decimal digits, their number fits.
  auto read = [&value](unsigned long long& number) {
    std::string text;
    std::getline(value, text, '\0');
    if (text.empty()) return false;
    number = 0;
    for (char c : text) {
      unsigned const digit = static_cast<unsigned>(c - '0');
      if (c < '0' || c > '9' || number > (~0ull - digit) / 10) return false;
      number = number * 10 + digit;
    }
    return true;
  };
  unsigned long long number = 0;
  switch (option) {
    case kInteractiveOption:
      if (!read(number) || number > 1) return false;
      interactive_ = number == 1;
      return true;
    case budget::kMemoryOption:
      if (!read(number) || number == 0 || number > std::numeric_limits<std::size_t>::max()) {
        return false;
      }
      run_->account().set_memory(static_cast<std::size_t>(number));
      return true;
    case budget::kTimeOption:
      if (!read(number) ||
          number > static_cast<unsigned long long>(
                       std::numeric_limits<std::chrono::milliseconds::rep>::max())) {
        return false;
      }
      run_->set_time_budget(std::chrono::milliseconds(number));
      return true;
    default:
      return false;
  }
}

Quon::Environment* Interpreter::GetEnvironment() const { return environment_.get(); }

bool Interpreter::SetEnvironment(Quon::Environment* environment) {
  if (!environment) return false;
  environment_ = Quon::Share(environment);
  return true;
}

void Interpreter::Insert(std::ostream& stream, Quon::Value const& value) const {
  if (auto const* object = dynamic_cast<Object const*>(&value)) {
    Write(stream, *object, true);
    return;
  }
  WriteShared(stream, value, true);
}

void Interpreter::OnError(Quon::Error& error) const {
  if (units_.empty()) Quon::OnError(error);
  units_.back()->diagnostics.Report(error);
}

void Interpreter::Fail(Quon::Module& module, unsigned code, std::string const& message) {
  Quon::Error error = MakeError(code, Nowhere(module), message);
  module.SetState(Quon::NewState(Range<Quon::Error const>(&error, &error + 1)));
}

bool Interpreter::Compile(Quon::Module& module) { return Compile(module, nullptr); }

bool Interpreter::Compile(Quon::Module& module, Quon::TextSource& source) {
  return Compile(module, &source);
}

bool Interpreter::Compile(Quon::Module& module, Quon::TextSource* source) {
  try {
    if (module.IsPersistent()) {
      // With a loader the file system is not asked, not even for a path:
      // which module a file is is the loader's business, and the path only
      // tells the host's own modules apart.
      std::string key = loader_ ? PathOf(module) : Key(PathOf(module));
      auto found = modules_.find(key);
      if (found != modules_.end() && found->second.get() != &module) {
        // That file is compiled already (imported, or named twice): share it.
        Quon::Module& known = *found->second;
        if (known.GetState()) known.GetState()->Attach();
        module.SetState(known.GetState());
        return module.IsCompiled();
      }
      if (found == modules_.end()) {
        modules_.emplace(key, Quon::Share(&module));
      }
    }
    // Parsing and the phases recurse as deep as the program nests, so they
    // run on a stack of their own, whatever stack the host's thread has,
    // unless the text is too shallow to need one.
    budget::Scope const scope(run_->account(), std::chrono::milliseconds(0));
    tree_peak_ = 0;
    text_peak_ = 0;
    Setting const mark(from_source_, source != nullptr);
    if (!(source ? BuildOnStack(module, *source) : BuildOnStack(module, 0))) {
      Fail(module, kOutOfMemory, "out of memory: no thread to compile on");
    }
  } catch (TextWindow::ReadFailed const& failure) {
    module.SetText(Substring<char const>());
    Fail(module, kTextUnreadable, failure.problem);
  } catch (TextWindow::TooLong const&) {
    module.SetText(Substring<char const>());
    Fail(module, kTextTooLarge, "the text is 4 GiB or more");
  } catch (std::bad_alloc const&) {
    Fail(module, kOutOfMemory, "out of memory");
  } catch (std::length_error const&) {
    Fail(module, kOutOfMemory, "out of memory");
  }
  return module.IsCompiled();
}

namespace {

// Keeps a unit on the list of compilations in progress while it lives.
class Open {
 public:
  Open(std::vector<Unit*>& units, Unit& unit) : units_(units) { units_.push_back(&unit); }
  ~Open() { units_.pop_back(); }
  Open(Open const&) = delete;
  Open& operator=(Open const&) = delete;

 private:
  std::vector<Unit*>& units_;
};

// The leading imports and the top-level definitions of a parsed module, as
// a streamed unit has them from the parser and the skim; returns the index
// of the first statement after the leading imports.
std::uint32_t TopNames(Root const& root, Unit& unit) {
  std::uint32_t first = 0;
  while (first < root.count && root.statements[first]->kind == Kind::kImport) {
    unit.imports.push_back(static_cast<qn::Import*>(root.statements[first++]));
  }
  for (std::uint32_t i = first; i < root.count; ++i) {
    Syntax const& statement = *root.statements[i];
    if (statement.kind == Kind::kLet) {
      auto const& let = static_cast<Let const&>(statement);
      unit.top.push_back(
          TopName{let.name, i, 0, let.name_offset, let.name_extent, false, let.exported});
    } else if (statement.kind == Kind::kDefinition) {
      auto const& definition = static_cast<Definition const&>(statement);
      unit.top.push_back(TopName{definition.name, i, definition.arity, definition.name_offset,
                                 definition.name_extent, true, definition.exported});
    }
  }
  return first;
}

}  // namespace

bool Interpreter::BuildOnStack(Quon::Module& module, unsigned depth) {
  Substring<char const> const text = module.GetText();
  return BuildHere(on_large_stack_ || !NeedsLargeStack(std::string_view(text.begin(), text.size())),
                   module, depth, nullptr);
}

bool Interpreter::BuildHere(bool here, Quon::Module& module, unsigned depth, TextWindow* window) {
  if (here) {
    Build(module, depth, window);
    return true;
  }
  Setting const mark(on_large_stack_, true);
  return OnLargeStack([&] { Build(module, depth, window); });
}

bool Interpreter::BuildOnStack(Quon::Module& module, Quon::TextSource& source, unsigned depth) {
  module.SetText(Substring<char const>());
  if (interactive_ || !source.Rewind()) {
    // Compiled whole, or read once only: the module holds the text.
    std::string text;
    TextWindow::ReadRest(source, text);
    module.SetText(text);
    std::string().swap(text);
    return BuildOnStack(module, depth);
  }
  // The stack is chosen as for the whole text: by the text itself when it
  // is short enough to be looked at, the large one otherwise.
  TextWindow window(source);
  window.Start();
  window.Reach(kSmallText);
  return BuildHere(
      on_large_stack_ ||
          (window.ended() && !NeedsLargeStack(std::string_view(window.data(), window.size()))),
      module, depth, &window);
}

void Interpreter::Build(Quon::Module& module, unsigned depth, TextWindow* window) {
  if (module.GetText().size() >= 0xFFFFFFFFu) {
    Fail(module, kTextTooLarge, "the text is 4 GiB or more");
    return;
  }
  // The most that one module held, the module compiled or an import of it.
  struct Peak {
    ~Peak() { peak = std::max({peak, window ? window->peak() : 0, module.GetText().size()}); }
    std::size_t& peak;
    TextWindow const* window;
    Quon::Module const& module;
  } const measure{text_peak_, window, module};
  if (!interactive_ && Stream(module, depth, window)) return;
  if (window) {
    // The whole way needs the whole text, and reports what it finds there.
    std::string text;
    window->Rewind();
    TextWindow::ReadRest(window->source(), text);
    module.SetText(text);
  }
  Whole(module, depth);
}

void Interpreter::Install(Unit& unit, Quon::Handle<Program>& owned, std::size_t scratch_peak) {
  tree_peak_ = std::max(tree_peak_, unit.tree->peak() + scratch_peak);
  if (unit.diagnostics.empty()) {
    owned->ReleaseTree();                   // only the code runs
    unit.module.SetState(owned.release());  // adopts our reference
    return;
  }
  std::vector<Quon::Error> const& errors = unit.diagnostics.errors();
  unit.module.SetState(
      Quon::NewState(Range<Quon::Error const>(errors.data(), errors.data() + errors.size())));
}

void Interpreter::OverBudgetAt(Unit& unit, Quon::Tag const& tag) {
  Quon::Error error = MakeError(kOutOfMemory, tag,
                                "out of memory: compiling would hold more than the budget of " +
                                    budget::SizeText(budget::Memory()));
  try {
    unit.diagnostics.Report(error);
  } catch (Diagnostics::Overflow const&) {
  }
}

void Interpreter::Whole(Quon::Module& module, unsigned depth) {
  // Given back when the module does not take it (errors, or a throw).
  auto owned = Quon::Handle<Program>::Adopt(new Program(module, *names_, *environment_, *run_));
  Unit unit(module, *owned, *this);
  unit.depth = depth;
  Open const open(units_, unit);
  Scanner scanner(*names_, unit.diagnostics);
  try {
    scanner.SetText(module.GetText(), &module);
    Builder parser(*unit.tree, unit.literals, unit.diagnostics, module);
    parser.SetEntry(interactive_);
    unit.root = static_cast<Root*>(parser.Parse(scanner));
    if (interactive_) ExposeEntry(*unit.root, *unit.tree, *names_);
    Root const& root = *unit.root;
    std::uint32_t const first = TopNames(root, unit);
    // Each phase takes every step before the next one begins.
    for (Quon::Handle<Quon::Phase> const& phase : phases_) {
      unit.step = Step::kBegin;
      phase->Apply(&unit);
      unit.step = Step::kStatement;
      for (std::uint32_t i = first; i < root.count; ++i) {
        unit.statement = root.statements[i];
        phase->Apply(&unit);
      }
      unit.statement = nullptr;
      unit.step = Step::kEnd;
      phase->Apply(&unit);
    }
  } catch (Diagnostics::Overflow const&) {
  } catch (OverBudget const&) {
    OverBudgetAt(unit, unit.statement ? unit.statement->GetTag() : scanner.current().GetTag());
  }
  Install(unit, owned, 0);
}

bool Interpreter::Stream(Quon::Module& module, unsigned depth, TextWindow* window) {
  auto owned = Quon::Handle<Program>::Adopt(new Program(module, *names_, *environment_, *run_));
  Unit unit(module, *owned, *this);
  unit.depth = depth;
  Substring<char const> const text = module.GetText();
  Scanner scanner(*names_, unit.diagnostics);
  Open const open(units_, unit);
  // Each step must leave the unit without errors and without a request to
  // compile the whole way.
  auto step = [&](Step what) {
    unit.step = what;
    pipeline_->Apply(&unit);
    return unit.diagnostics.empty() && !unit.retry;
  };
  // The statement being compiled, kept beside it: its tree goes with the
  // scratch heap before an error of the budget is reported.
  Quon::Tag compiling;
  std::size_t peak = 0;
  // The text, from the module or read through the window (twice: the skim,
  // then the statements).
  auto start = [&] {
    if (!window) {
      scanner.SetText(text, &module);
      return;
    }
    scanner.SetText(*window, &module);
  };
  try {
    start();
    if (!Skim(scanner, unit.top)) return false;
    scanner.SetSkimming(false);
    if (window) {
      window->Rewind();
      window->Start();
    }
    start();
    auto const scratch = Quon::Adopt(new ScratchHeap);
    // The most one statement's tree held, whatever way the stream ends.
    struct Peak {
      ~Peak() { peak = std::max(peak, scratch.peak()); }
      std::size_t& peak;
      ScratchHeap const& scratch;
    } const measure{peak, *scratch};
    StatementReader reader(*unit.tree, unit.literals, unit.diagnostics, module, scanner, *scratch);
    unit.root = New<Root>(*unit.tree, Kind::kRoot, 0, 0, &module);
    bool begun = false;
    while (Syntax* statement = reader.Next()) {
      if (!unit.diagnostics.empty()) return false;
      if (!begun && statement->kind == Kind::kImport) {
        unit.imports.push_back(static_cast<qn::Import*>(statement));
        continue;
      }
      if (!begun && !step(Step::kBegin)) return false;
      begun = true;
      unit.statement = statement;
      compiling = statement->GetTag();
      if (!step(Step::kStatement)) return false;
      unit.statement = nullptr;
      scratch->Deallocate();
      // The statement's tree is gone, and its numbers are constants now:
      // a few thousand are kept for the statements to come.
      unit.literals.ClearNumbersPast(4096);
    }
    if (!unit.diagnostics.empty() || (!begun && !step(Step::kBegin))) return false;
    unit.root->extent = reader.End();
    if (!step(Step::kEnd)) return false;
  } catch (Diagnostics::Overflow const&) {
    return false;
  } catch (OverBudget const&) {
    // Compiled whole, the module would hold more still: the error stands.
    OverBudgetAt(unit, unit.statement ? compiling : scanner.current().GetTag());
  }
  Install(unit, owned, peak);
  return true;
}

Program* Interpreter::Import(Unit& unit, qn::Import const& statement) {
  auto refuse = [&](unsigned code, std::string const& message) -> Program* {
    Quon::Error error = statement.Fault(code, message);
    OnError(error);
    return nullptr;
  };
  if (unit.depth >= kMaxImportDepth) {
    return refuse(kImportFailed, "imports are nested more than " + std::to_string(kMaxImportDepth) +
                                     " levels deep");
  }
  // Refused before the path reaches the system, which would stop at the NUL.
  if (statement.path.find('\0') != std::string::npos) {
    return refuse(kImportFailed,
                  "cannot import '" + statement.path + "': the path holds a NUL byte");
  }
  fs::path file = fs::path(statement.path);
  if (unit.module.IsPersistent()) file = fs::path(PathOf(unit.module)).parent_path() / file;
  std::error_code error;
  if (!fs::exists(file, error) && !file.has_extension()) file += ".qn";
  std::string path = file.string();
  std::string key = Key(path);
  Quon::Module* module = nullptr;
  if (auto found = modules_.find(key); found != modules_.end()) {
    module = found->second.get();
    for (Unit const* open : units_) {
      if (&open->module == module) {
        return refuse(kImportCycle,
                      "import cycle: '" + statement.path + "' is being compiled already");
      }
    }
  } else {
    examples::FileSource file;
    std::string text;
    std::string problem;
    std::error_code unknown;  // the size of what is no regular file: the most there is
    bool const whole = !from_source_ || fs::file_size(path, unknown) <= kWholeFileBytes;
    if (!(whole ? examples::ReadSourceFile(path, text, problem) : file.Open(path, problem))) {
      return refuse(kImportFailed, "cannot import '" + statement.path + "': cannot read '" + path +
                                       "': " + problem);
    }
    std::string name = fs::path(path).stem().string();
    // The map holds the module's first reference.
    module = modules_.emplace(key, Quon::Adopt(new Quon::Module(name, path))).first->second.get();
    module->SetText(text);
    std::string().swap(text);  // the module holds the one copy
    bool built = false;
    try {
      built = whole ? BuildOnStack(*module, unit.depth + 1)
                    : BuildOnStack(*module, file, unit.depth + 1);
    } catch (TextWindow::ReadFailed const& failure) {
      // The import's own failure: the module importing it goes on, and
      // reports that the import has errors.
      module->SetText(Substring<char const>());
      Fail(*module, kTextUnreadable, failure.problem);
      built = true;
    } catch (TextWindow::TooLong const&) {
      module->SetText(Substring<char const>());
      Fail(*module, kTextTooLarge, "the text is 4 GiB or more");
      built = true;
    }
    if (!built) Fail(*module, kOutOfMemory, "out of memory: no thread to compile on");
  }
  if (!module->IsCompiled()) {
    unit.diagnostics.Adopt(module->GetErrors());
    Substring<char const> name = module->GetName();
    return refuse(kImportHasErrors,
                  "module '" + std::string(name.begin(), name.end()) + "' has errors");
  }
  return dynamic_cast<Program*>(module->GetState());
}

namespace {

// The code a loader's refusal shows under in Qn: the code Qn gives the same
// fault when it reads its imports itself, so that a program's diagnostics
// keep their codes whoever serves its imports; a refusal by the host's
// rules, which Qn alone never makes, keeps the loader's code. The loader's
// `failed` covers a module with errors and one that failed while running;
// the host's message tells them apart.
unsigned QnCodeOf(Quon::Error const& refusal) {
  switch (refusal.GetCode()) {
    case Quon::Loader::not_found:
      return kImportFailed;
    case Quon::Loader::cycle:
      return kImportCycle;
    case Quon::Loader::failed:
      return refusal.GetDetails(" ").find("failed while running") != std::string::npos
                 ? kImportFailedToRun
                 : kImportHasErrors;
    default:
      return refusal.GetCode();
  }
}

// `refusal` with its code in Qn's terms and the same items.
Quon::Error Recoded(Quon::Error const& refusal) {
  Quon::Error recoded(QnCodeOf(refusal));
  Substring<char const> const details = refusal.GetDetails();
  char const* item = details.begin();
  for (char const* at = item; at != details.end(); ++at) {
    if (*at != '\t') continue;
    recoded << std::string(item, at);
    item = at + 1;
  }
  return recoded;
}

}  // namespace

Quon::Module* Interpreter::Load(Unit& unit, qn::Import const& statement) {
  if (loader_) {
    Quon::Error refusal;
    auto module = Quon::Adopt(loader_->Load(unit.module, statement.path, refusal));
    if (!module) {
      Quon::Error error = Quon::PlaceError(Recoded(refusal), statement.GetTag());
      OnError(error);
      return nullptr;
    }
    if (Quon::Module::State* state = module->GetState()) {
      unit.program.loaded.push_back(Quon::Share(state));
    }
    // The loader keeps the module as long as the interpreter keeps the loader.
    return module.get();
  }
  Program* program = Import(unit, statement);
  if (!program) return nullptr;
  // Its value is bound now, so it runs now.
  if (!run_->Execute(*program)) {
    unit.diagnostics.Adopt(program->GetErrors());
    Quon::Error error =
        statement.Fault(kImportFailedToRun, "module '" + program->name + "' failed while running");
    OnError(error);
    return nullptr;
  }
  unit.program.loaded.push_back(Quon::Share<Quon::Module::State>(program));
  return program->module;
}

bool Interpreter::Execute(Quon::Module& module) {
  auto* program = dynamic_cast<Program*>(module.GetState());
  if (!program) {
    // The ready state's error has no message: a module never compiled is
    // refused with one that says so.
    auto const ready = Quon::Adopt(Quon::NewState());
    if (module.GetState() == ready.get()) {
      Quon::Error error(kNotCompiled);
      error << "not compiled";
      module.SetState(Quon::NewState(Range<Quon::Error const>(&error, &error + 1)));
    }
    return false;
  }
  bool const ran = run_->Execute(*program);  // within the run's budgets
  out_->flush();
  return ran;
}

}  // namespace qn
