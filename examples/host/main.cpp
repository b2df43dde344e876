// SPDX-License-Identifier: MIT
// quon-run: compiles and runs programs with language plug-ins.
//
//   quon-run [OPTION]... [FILE | - | -e TEXT]...
//   quon-run [-i]
//
// Each input becomes a module (a file is named after the file and has the
// file's path; standard input and -e texts have no path) that the
// interpreter of its plug-in compiles (languages.h says which; each plug-in
// is loaded once, through quon/host.h); diagnostics go to standard error.
// The modules that compiled then run, in the order given; with --dump each
// module's brace-list dump is printed at the end, through its interpreter as
// the stream's formatter. With no input named, standard input is the
// program, unless it is a terminal: then, as with -i, an interactive session
// follows (repl.h). Every call into a plug-in is guarded (guard.h).
// Exit status: 0 when all compiled and ran, 1 on diagnostics, 2 on usage,
// loading and output errors and when the plug-in throws anything but a
// `Quon::Error`, 130 when Ctrl-C stopped a program (interrupts.h).
#include <dlfcn.h>  // dladdr, for the library's own file
#include <quon/plugin.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "file_loader.h"
#include "file_source.h"
#include "guard.h"
#include "interrupts.h"
#include "languages.h"
#include "options.h"
#include "plugin.h"
#include "repl.h"
#include "report.h"
#include "source_file.h"
#include "visible.h"

namespace {

namespace fs = std::filesystem;
using quon_run::Guard;
using quon_run::Input;

// Compiles `module` with `streaming`, its text read in pieces from `file`;
// the reporter reads the file again only if it must show a place in it.
bool CompileInPieces(quon_run::Reporter& reporter, Quon::Streaming& streaming,
                     Quon::Interpreter& interpreter, Quon::Module& module,
                     std::shared_ptr<examples::FileSource> const& file) {
  reporter.Defer(module, [file](std::string& text) {
    std::string problem;
    return file->ReadAll(text, problem);
  });
  return streaming.Compile(interpreter, module, *file);
}

// One module's source, before the plug-in is loaded.
struct Source {
  std::string name;
  std::string path;     // empty for standard input and -e texts
  std::string display;  // what diagnostics call a module without a path
  std::string text;
  // A file opened but not read: its plug-in may read it in pieces.
  std::shared_ptr<examples::FileSource> file;
};

// A regular file of at most this many bytes is read whole even where its
// plug-in could read it in pieces: held whole, its text takes less memory
// than the buffers that reading in pieces would read it into, and the file
// is opened once.
constexpr std::uintmax_t kWholeFileBytes = std::uintmax_t{64} << 10;

// A file is only opened when `open` (its plug-in may read it in pieces) and
// it is larger than `kWholeFileBytes`, read whole otherwise; standard input
// and texts are always whole.
bool Read(Input const& input, Source& source, std::string& problem, bool open) {
  std::error_code unknown;  // the size of what is no regular file: the most there is
  switch (input.kind) {
    case Input::Kind::kFile:
      source = {fs::path(input.value).stem().string(), input.value, "", "", nullptr};
      if (open && fs::file_size(input.value, unknown) <= kWholeFileBytes) open = false;
      if (open) {
        // Looked at now, as a file read whole is; opened again to be read.
        source.file = std::make_shared<examples::FileSource>();
        if (source.file->Open(input.value, problem)) {
          source.file->Close();
          return true;
        }
      } else if (examples::ReadSourceFile(input.value, source.text, problem)) {
        return true;
      }
      problem = "cannot read '" + input.value + "': " + problem;
      return false;
    case Input::Kind::kStandardInput:
      source = {"stdin", "", "<stdin>", "", nullptr};
      if (examples::ReadStandardInput(source.text, problem)) return true;
      problem = "cannot read standard input: " + problem;
      return false;
    case Input::Kind::kText:
      source = {"command_line", "", "<command line>", input.value, nullptr};
      return true;
  }
  return false;
}

// Holds the host's reference on each module, given back when it goes.
class Modules {
 public:
  // A module that the loader made already (it was imported first).
  Quon::Module& Add(Quon::Module& module) {
    modules_.push_back(Quon::Share(&module));
    return module;
  }
  Quon::Module& Add(Source const& source) {
    modules_.push_back(Quon::Adopt(new Quon::Module(source.name, source.path)));
    modules_.back()->SetText(source.text);
    return *modules_.back();
  }
  std::vector<Quon::Handle<Quon::Module>> const& all() const { return modules_; }

 private:
  std::vector<Quon::Handle<Quon::Module>> modules_;
};

// After a compile or run of `module` that failed: its errors, or why there
// are none. `before` is the state the module had before a compile, whose
// errors do not answer for the compile; null after a run, which may add
// errors to the state it leaves in place.
void Explain(Guard& guard, quon_run::Reporter& reporter, Quon::Module& module,
             Quon::Module::State const* before, char const* what) {
  guard("GetErrors", &module, [&] {
    if (!module.GetState()) {
      reporter.Problem(module, "the plug-in left the module without a state");
    } else if ((before && module.GetState() == before) || module.GetErrors().empty()) {
      reporter.Problem(module, std::string("the plug-in could not ") + what +
                                   " the module and reported no error");
    } else {
      reporter.Print(module);
    }
  });
  guard.Raise(quon_run::kDiagnostics);
}

// The plug-ins of a run, each loaded once, closed in the reverse order.
class Languages {
 public:
  ~Languages() { Close(); }
  quon_run::Language& Add(std::string const& path, quon_run::Reporter& reporter) {
    all_.push_back(std::make_unique<quon_run::Language>(path, reporter, std::cerr));
    return *all_.back();
  }
  quon_run::Language& operator[](std::size_t index) const { return *all_[index]; }
  std::size_t size() const { return all_.size(); }
  // True once one of them threw something other than a diagnostic.
  bool Broken() const {
    return std::any_of(all_.begin(), all_.end(),
                       [](auto const& language) { return language->guard().broken(); });
  }
  int Status() const {
    int status = quon_run::kSuccess;
    for (auto const& language : all_) status = std::max(status, language->guard().status());
    return status;
  }
  // Closes them all and returns the exit status, which closing may raise.
  // Everything their interpreters made must be gone.
  // The interpreters go first, all of them: one may hold values that
  // another plug-in made (an imported module's).
  int Close() {
    for (auto language = all_.rbegin(); language != all_.rend(); ++language) {
      (*language)->DropInterpreter();
    }
    for (auto language = all_.rbegin(); language != all_.rend(); ++language) (*language)->Close();
    int status = Status();
    all_.clear();
    return status;
  }

 private:
  std::vector<std::unique_ptr<quon_run::Language>> all_;
};

// After a call for `module`: when Ctrl-C was pressed meanwhile, says so
// unless the plug-in `reported` it, and sets the status of an interrupted
// program; the caller stops there.
bool Interrupted(Guard& guard, quon_run::Reporter& reporter, Quon::Module& module,
                 bool reported = false) {
  if (!quon_run::Interrupts::Take()) return false;
  if (!reported) reporter.Problem(module, "interrupted");
  guard.Raise(quon_run::kInterruptedStatus);
  return true;
}

// With --data: calls each module but the data's whose value is a function
// with the data's value, and writes the text it gives as it is (any other
// value in its language's syntax, on a line of its own). True when Ctrl-C
// stopped a call, whose diagnostic says so.
bool Render(Languages const& languages, quon_run::Selection const& selection,
            Modules const& modules) {
  Quon::Module* data_module = modules.all().front().get();
  Guard& data_guard = languages[selection.inputs.front()].guard();
  Quon::Value const* data = nullptr;
  bool ran = false;
  if (!data_guard("GetStage", data_module, [&] { ran = data_module->IsExecuted(); }) || !ran) {
    return false;
  }
  data_guard("GetExports", data_module, [&] {
    if (Quon::Environment* exports = data_module->GetExports())
      data = Quon::FindValue(*exports, "");
  });
  for (std::size_t i = 1; i < modules.all().size() && !languages.Broken(); ++i) {
    Quon::Module* module = modules.all()[i].get();
    quon_run::Language& language = languages[selection.inputs[i]];
    Guard& guard = language.guard();
    Quon::Function const* function = nullptr;
    if (!guard("GetStage", module, [&] { ran = module->IsExecuted(); }) || !ran) continue;
    guard("GetExports", module, [&] {
      if (Quon::Environment* exports = module->GetExports()) {
        function = dynamic_cast<Quon::Function const*>(Quon::FindValue(*exports, ""));
      }
    });
    if (!function) continue;
    Quon::Value const* const arguments[] = {data};
    quon_run::Interrupts::Relay(language.Interrupt());
    guard("Call", module, [&] {
      auto result =
          Quon::Adopt(function->Call(Range<Quon::Value const* const>(arguments, arguments + 1)));
      if (auto const* text = dynamic_cast<Quon::Text const*>(result.get())) {
        Substring<char const> const bytes = text->GetValue();
        std::cout.write(bytes.begin(), bytes.end() - bytes.begin());
      } else {
        std::cout << Quon::imbue(language.interpreter()) << *result << '\n' << Quon::imbue(nullptr);
      }
    });
    if (quon_run::Interrupts::Take()) {
      guard.Raise(quon_run::kInterruptedStatus);
      return true;
    }
  }
  return false;
}

// Sets --memory on `language`'s interpreter. False, said and raised, when
// the interpreter refuses it.
bool ApplyMemory(quon_run::Options const& options, quon_run::Language& language) {
  if (options.memory.empty()) return true;
  Guard& guard = language.guard();
  Quon::Interpreter& interpreter = *language.interpreter();
  bool taken = false;
  guard("SetOption", nullptr, [&] {
    std::istringstream value(options.memory);
    taken = interpreter.SetOption(Quon::MemoryBudgetOption, value);
  });
  if (taken) return true;
  if (!guard.broken()) {
    std::cerr << "quon-run: the plug-in '" << quon_run::Visible(language.path())
              << "' takes no memory budget (interpreter option 2)\n";
  }
  guard.Raise(quon_run::kFailure);
  return false;
}

// How the loader compiles and runs an imported file: with the plug-in of its
// extension (loaded when first needed, as the inputs' are), its errors shown
// as the inputs' are.
class ImportBuilder {
 public:
  ImportBuilder(quon_run::Options const& options, Languages& languages,
                quon_run::Reporter& reporter)
      : options_(options), languages_(languages), reporter_(reporter) {}

  void SetLoader(examples::FileLoader* loader) { loader_ = loader; }

  examples::FileLoader::Outcome operator()(Quon::Module& module, std::string& problem) {
    using Outcome = examples::FileLoader::Outcome;
    Substring<char const> const path = module.GetPath();
    quon_run::Language* language = Find(std::string(path.begin(), path.end()), problem);
    if (!language) return Outcome::kNoLanguage;
    Guard& guard = language->guard();
    Quon::Interpreter& interpreter = *language->interpreter();
    bool done = false;
    if (!guard("GetStage", &module, [&] { done = module.IsCompiled(); }))
      return Outcome::kNotCompiled;
    if (!done) {
      Quon::Module::State const* before = module.GetState();
      bool compiled = false;
      // A long file comes opened, without its text: read in pieces when the
      // plug-in can, again only if an error must show it; whole otherwise.
      std::shared_ptr<examples::FileSource> const file = loader_->SourceOf(module);
      Quon::Streaming* const streaming = language->streaming();
      if (file && !streaming) {
        std::string text;
        if (!file->ReadAll(text, problem)) {
          std::cerr << "quon-run: " << quon_run::Visible(problem) << '\n';
          guard.Raise(quon_run::kFailure);
          return Outcome::kNotCompiled;
        }
        module.SetText(text);
      }
      auto compile = [&] {
        if (!file || !streaming) {
          compiled = interpreter.Compile(module);
          return;
        }
        compiled = CompileInPieces(reporter_, *streaming, interpreter, module, file);
      };
      if (!guard("Compile", &module, compile) ||
          (compiled && !guard("GetStage", &module, [&] { compiled = module.IsCompiled(); }))) {
        return Outcome::kNotCompiled;
      }
      if (!compiled) {
        Explain(guard, reporter_, module, before, "compile");
        return Outcome::kNotCompiled;
      }
    }
    bool ran = false;
    if (!guard("Execute", &module, [&] { ran = interpreter.Execute(module); })) {
      return Outcome::kNotRun;
    }
    if (!ran) {
      std::cout.flush();
      Explain(guard, reporter_, module, nullptr, "run");
      return Outcome::kNotRun;
    }
    return Outcome::kRan;
  }

 private:
  // The language of the file `path`, loaded now if no input needed it.
  quon_run::Language* Find(std::string const& path, std::string& problem) {
    quon_run::Options one;
    one.plugin = options_.plugin;
    one.inputs.push_back({quon_run::Input::Kind::kFile, path});
    quon_run::Selection chosen;
    if (!quon_run::Select(one, chosen, problem)) return nullptr;
    for (std::size_t i = 0; i < languages_.size(); ++i) {
      if (languages_[i].path() == chosen.paths.front()) return &languages_[i];
    }
    quon_run::Language& language = languages_.Add(chosen.paths.front(), reporter_);
    std::string why;
    if (!language.Open(why, chosen.opened.front()) ||
        !language.Load(why, loader_, loader_->Confines()) || !ApplyMemory(options_, language)) {
      if (!why.empty()) {
        std::cerr << "quon-run: " << quon_run::Visible(why) << '\n';
        language.guard().Raise(quon_run::kFailure);
      }
      problem = "its plug-in '" + chosen.paths.front() + "' cannot be used";
      return nullptr;
    }
    return &language;
  }

  quon_run::Options const& options_;
  Languages& languages_;
  quon_run::Reporter& reporter_;
  examples::FileLoader* loader_ = nullptr;
};

int Run(quon_run::Options const& given) {
  // The data, when there is one, is the first module of the run.
  quon_run::Options options = given;
  options.inputs.insert(options.inputs.begin(), given.data.begin(), given.data.end());
  std::vector<Source> sources(options.inputs.size());
  std::string problem;
  // The text of a module is needed whole for its dump, and by a session
  // that follows (it may show the module's lines at any time).
  bool const open = !options.dump && !options.interactive;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    if (!Read(options.inputs[i], sources[i], problem, open)) {
      std::cerr << "quon-run: " << quon_run::Visible(problem) << '\n';
      return quon_run::kFailure;
    }
  }
  quon_run::Selection selection;
  if (!quon_run::Select(options, selection, problem)) {
    std::cerr << "quon-run: " << quon_run::Visible(problem) << '\n';
    return quon_run::kFailure;
  }
  quon_run::Reporter reporter(std::cerr);
  Languages languages;
  ImportBuilder builder(options, languages, reporter);
  // Every import of every language comes through it; its modules go before
  // the plug-ins that made them.
  auto loader = Quon::Adopt(new examples::FileLoader(std::ref(builder)));
  builder.SetLoader(loader.get());
  struct Clearer {
    examples::FileLoader& loader;
    ~Clearer() { loader.Clear(); }
  };
  if (options.no_imports) loader->TurnOff();
  // Imports are read as the inputs are: a long file in pieces when its
  // plug-in can (the builder asks).
  loader->ReadInPieces(kWholeFileBytes);
  if (!options.root.empty() && !loader->SetRoot(options.root, problem)) {
    std::cerr << "quon-run: " << quon_run::Visible(problem) << '\n';
    return quon_run::kFailure;
  }
  for (std::size_t i = 0; i < selection.paths.size(); ++i) {
    quon_run::Language& language = languages.Add(selection.paths[i], reporter);
    if (!language.Open(problem, selection.opened[i]) ||
        !language.Load(problem, loader.get(), loader->Confines())) {
      if (!problem.empty()) {
        std::cerr << "quon-run: " << quon_run::Visible(problem) << '\n';
        language.guard().Raise(quon_run::kFailure);
      }
      return languages.Close();
    }
  }
  selection.opened.clear();  // the languages hold the plug-ins now
  for (std::size_t i = 0; i < selection.paths.size(); ++i) {
    if (!ApplyMemory(options, languages[i])) return languages.Close();
  }
  // A file whose plug-in reads no text in pieces is read whole, as any other.
  for (std::size_t i = 0; i < sources.size(); ++i) {
    Source& source = sources[i];
    quon_run::Language& language = languages[selection.inputs[i]];
    if (!source.file || language.streaming()) continue;
    if (!source.file->ReadAll(source.text, problem)) {
      std::cerr << "quon-run: " << quon_run::Visible(problem) << '\n';
      language.guard().Raise(quon_run::kFailure);
      return languages.Close();
    }
    source.file.reset();
  }
  {
    // Made after the plug-ins were loaded, so the modules go before they do.
    Clearer const clearer{*loader};
    quon_run::Interrupts interrupts;
    Modules modules;
    bool stopped = false;  // by Ctrl-C
    for (std::size_t i = 0; i < sources.size(); ++i) {
      Source& source = sources[i];
      quon_run::Interrupts::Relay(languages[selection.inputs[i]].Interrupt());
      Guard& guard = languages[selection.inputs[i]].guard();
      Quon::Interpreter& interpreter = *languages[selection.inputs[i]].interpreter();
      // A file imported by an earlier input is that module, compiled and run.
      if (Quon::Module* known =
              source.path.empty() ? nullptr : loader->Register(source.path, nullptr)) {
        modules.Add(*known);
        continue;
      }
      Quon::Module& module = modules.Add(source);
      std::string().swap(source.text);  // the module holds the one copy
      if (source.path.empty()) reporter.Name(module, source.display);
      if (!source.path.empty()) loader->Register(source.path, &module);
      struct Finisher {
        examples::FileLoader& loader;
        Quon::Module* module;
        ~Finisher() { loader.Finish(module); }
      } const finisher{*loader, &module};
      bool compiled = false;
      Quon::Module::State const* before = module.GetState();
      // A compile that claims success counts only when it left the module
      // compiled: a state of stage 0 would otherwise be skipped in silence.
      Quon::Streaming* const streaming = languages[selection.inputs[i]].streaming();
      auto compile = [&] {
        if (!source.file) {
          compiled = interpreter.Compile(module);
          return;
        }
        struct Closer {
          examples::FileSource& file;
          ~Closer() { file.Close(); }
        } const closer{*source.file};
        compiled = CompileInPieces(reporter, *streaming, interpreter, module, source.file);
      };
      // Opened again to be read: it may have gone since it was looked at.
      if (std::string why; source.file && !source.file->Reopen(why)) {
        std::cerr << "quon-run: " << quon_run::Visible("cannot read '" + source.path + "': " + why)
                  << '\n';
        guard.Raise(quon_run::kFailure);
        continue;
      }
      if (!guard("Compile", &module, compile) ||
          (compiled && !guard("GetStage", &module, [&] { compiled = module.IsCompiled(); }))) {
        if (languages.Broken()) break;
        continue;
      }
      if (!compiled) Explain(guard, reporter, module, before, "compile");
      if ((stopped = Interrupted(guard, reporter, module))) break;
    }
    for (std::size_t i = 0; i < modules.all().size(); ++i) {
      Quon::Module* module = modules.all()[i].get();
      quon_run::Interrupts::Relay(languages[selection.inputs[i]].Interrupt());
      Guard& guard = languages[selection.inputs[i]].guard();
      Quon::Interpreter& interpreter = *languages[selection.inputs[i]].interpreter();
      bool compiled = false;
      if (languages.Broken() || stopped) break;
      if (!guard("GetStage", module, [&] { compiled = module->IsCompiled(); }) || !compiled) {
        continue;
      }
      // Run already for an import, or tried and shown failing then.
      bool executed = false;
      if (!guard("GetStage", module, [&] { executed = module->IsExecuted(); }) || executed ||
          loader->Failed(module)) {
        continue;
      }
      bool ran = false;
      bool const returned = guard("Execute", module, [&] { ran = interpreter.Execute(*module); });
      if (returned && !ran) {
        std::cout.flush();
        Explain(guard, reporter, *module, nullptr, "run");
      }
      if ((stopped = Interrupted(guard, reporter, *module, !ran))) break;
    }
    for (std::size_t i = 0; i < modules.all().size(); ++i) {
      Quon::Module* module = modules.all()[i].get();
      Guard& guard = languages[selection.inputs[i]].guard();
      if (!options.dump || languages.Broken() || stopped) break;
      // Dumped whole before it is written, so that a dump that throws
      // leaves nothing half-written.
      std::ostringstream dump;
      dump << Quon::imbue(languages[selection.inputs[i]].interpreter());
      if (guard("Insert", module, [&] { dump << *module; })) std::cout << dump.str() << '\n';
    }
    if (!options.data.empty() && !languages.Broken() && !stopped) {
      stopped = Render(languages, selection, modules);
    }
    if (options.interactive && !languages.Broken() && !stopped) {
      quon_run::Language& session = languages[selection.session];
      quon_run::Interrupts::Relay(session.Interrupt());
      quon_run::LineReader reader(options.terminal);
      quon_run::Interact(session.guard(), reporter, *session.interpreter(), reader, modules.all());
    }
  }
  return languages.Close();
}

// The version of the libquon that this process runs with: the one in the
// name of the file the dynamic loader found, else the headers' version.
std::string LibraryVersion() {
  std::string headers = std::to_string(QUON_VERSION_MAJOR) + '.' +
                        std::to_string(QUON_VERSION_MINOR) + '.' +
                        std::to_string(QUON_VERSION_PATCH);
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&Quon::OnError), &info) || !info.dli_fname) return headers;
  std::error_code error;
  fs::path file = fs::canonical(info.dli_fname, error);
  if (error) return headers;
  std::string name = file.filename().string();
  std::string const stem = "libquon.so.";
  if (name.rfind(stem, 0) != 0) return headers + " (" + file.string() + ")";
  return name.substr(stem.size()) + " (" + file.string() + ")";
}

int PrintVersions(quon_run::Options const& options) {
  std::cout << "quon-run " << QUON_VERSION_MAJOR << '.' << QUON_VERSION_MINOR << '.'
            << QUON_VERSION_PATCH << "\nlibquon " << LibraryVersion() << '\n';
  return quon_run::PrintPlugins(options, std::cout, std::cerr);
}

// Everything written to standard output has to arrive: a failed write is an
// error of its own.
int Finish(int status) {
  errno = 0;
  if (std::cout.flush()) return status;
  int const reason = errno;
  std::cerr << "quon-run: cannot write to standard output"
            << (reason ? std::string(": ") + std::strerror(reason) : std::string()) << '\n';
  return quon_run::kFailure;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  quon_run::Options options;
  options.terminal = isatty(STDIN_FILENO) == 1;
  if (!quon_run::ParseOptions(arguments, options, std::cerr)) return quon_run::kFailure;
  if (options.help) {
    quon_run::PrintUsage(std::cout);
    return Finish(quon_run::kSuccess);
  }
  if (options.version) return Finish(PrintVersions(options));
  if (options.languages) return Finish(quon_run::PrintLanguages(options, std::cout, std::cerr));
  return Finish(Run(options));
}
