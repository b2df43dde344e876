// SPDX-License-Identifier: MIT
// The Qn interpreter: compiles modules through the lexer, the parser and the
// phase pipeline into register code, runs that on its machine, and, being a
// `Quon::Formatter` too, prints Qn values in Qn's own syntax on any stream it
// is imbued on (`stream << Quon::imbue(&interpreter)`).
//
// Imports. With a loader (a host's), every import is the loader's: the
// interpreter asks it for the module, which comes compiled and executed,
// and places a refusal at the import. Without one, `import "path";` names a file relative to the
// directory of the importing module's path (the working directory for a module without one); when
// no such file exists and the path has no extension, ".qn" is added. The interpreter compiles each
// file once and keeps every module that has a path, by its canonical path, with a reference of its
// own: a module given by the host and then imported, or imported twice, is the same compiled
// program, and it runs once, before the first module that imports it runs.
// A host module whose file was already compiled shares that module's state.
// So a host creates its modules with `new` and gives them back with
// `Detach`; and since tags name their module by pointer, it reads a
// module's errors while the interpreter still lives.
#ifndef QN_INTERPRETER_H
#define QN_INTERPRETER_H

#include <quon/quon.h>

#include <chrono>
#include <cstddef>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "code/program.h"
#include "front/window.h"
#include "phases/unit.h"
#include "run/run.h"
#include "support/budget.h"

namespace qn {

// Counted; `Library::NewInterpreter` hands out new ones with one reference.
class Interpreter final : public Quon::Interpreter, public Quon::Formatter, private Importer {
 public:
  // Imports nested deeper than this are refused.
  static constexpr unsigned kMaxImportDepth = 64;
  // The option that tells how much syntax trees held (see `GetOption`).
  static constexpr unsigned kTreePeakOption = 4;
  // The option that tells how much of the text was held (see `GetOption`).
  static constexpr unsigned kTextPeakOption = 6;

  // Without a loader imports are read from files; with one, every import
  // comes from it (the interpreter keeps a reference on it) and no file is
  // read.
  explicit Interpreter(Quon::Loader* loader = nullptr);
  ~Interpreter() override;
  Interpreter(Interpreter const&) = delete;
  Interpreter& operator=(Interpreter const&) = delete;

  // Compiles `module`'s text and installs a `Program` (stage 1) or a failed
  // state holding the errors. True when it compiled.
  bool Compile(Quon::Module& module) override;
  // Compiles `module` as `Compile` does, its text read from `source` in
  // pieces rather than from the module (quon/plugin.h, `Quon::Streaming`):
  // the module keeps no text, unless it has to be compiled whole (an
  // interactive entry, a source that cannot rewind, a text with errors),
  // when the module is given the whole text first. A source that fails
  // fails the compile with error 13 and its problem.
  bool Compile(Quon::Module& module, Quon::TextSource& source);
  // Runs a compiled module, after the modules it imports; each runs once.
  // True when it ran to the end; a fault leaves the module at stage 1 with
  // the fault as its error.
  bool Execute(Quon::Module& module) override;
  // Option `kInteractiveOption` (interactive.h): "1" while the modules
  // compiled are entries of an interactive session, "0" otherwise. Options
  // `kMemoryOption` and `kTimeOption` (budget.h): the memory budget of
  // compiling and running, in bytes (1 GiB unless set), and the time budget
  // of each `Execute` and of each host's call of an exported function, in
  // milliseconds (0, none, unless set). Exceeding either is a fault at the
  // expression that did (compiling: error 10 at the statement or token
  // being read). `kMemoryUsedOption`, only to read: the bytes the
  // interpreter's account holds now. `kTreePeakOption`, only to read: the
  // most bytes that one module's syntax trees held at once during the last
  // `Compile` (a module compiled one statement at a time holds one
  // statement's tree, beside its imports). `kTextPeakOption`, only to read:
  // the most bytes of one module's text (the module's, or an import's that
  // it compiled) that the last `Compile` held at once (all of it, unless it
  // was read in pieces).
  bool GetOption(unsigned int option, std::ostream& value) const override;
  bool SetOption(unsigned int option, std::istream& value) override;
  // The environment in which names not found in a module are looked up:
  // the builtins, unless the host installed another. Borrowed.
  Quon::Environment* GetEnvironment() const override;
  // Installs `environment` for the modules compiled from now on, taking a
  // reference on it. Refuses null. It replaces the builtins: a host that
  // wants them too starts from a copy of `GetEnvironment()`. Its types are
  // the type texts of `quon/values.h`, which the check phase uses, and its
  // values are shared values or Qn's own.
  bool SetEnvironment(Quon::Environment* environment) override;

  using Quon::Formatter::Insert;
  using Quon::Interpreter::Insert;
  // Qn values and shared values in Qn syntax (strings quoted); any other
  // value as its own dump.
  void Insert(std::ostream& stream, Quon::Value const& value) const override;
  // Collects errors into the module being compiled; with none, raises them.
  void OnError(Quon::Error& error) const override;

 private:
  Program* Import(Unit& unit, qn::Import const& statement) override;
  Quon::Module* Load(Unit& unit, qn::Import const& statement) override;
  bool Loads() const override { return loader_ != nullptr; }
  // Either `Compile`: the text from the module, or from `source`.
  bool Compile(Quon::Module& module, Quon::TextSource* source);
  // `Build` on the thread with the large stack, unless the compilation is
  // there already or `module`'s text nests too little to need it
  // (support/large_stack.h). False, with nothing built, when no such thread
  // could be had.
  bool BuildOnStack(Quon::Module& module, unsigned depth);
  // `Build` of a module whose text `source` gives, read through a window;
  // on the large stack unless the whole text came in the window's first
  // piece and nests too little to need it. `depth` is as for `Build`.
  bool BuildOnStack(Quon::Module& module, Quon::TextSource& source, unsigned depth = 0);
  // `Build` on the calling thread when `here`, else on the large stack;
  // false when no such thread could be had.
  bool BuildHere(bool here, Quon::Module& module, unsigned depth, TextWindow* window);
  // Compiles `module` into a program (or a failed state), streamed when it
  // can be; its text comes from `window` when that is not null.
  void Build(Quon::Module& module, unsigned depth, TextWindow* window = nullptr);
  // Compiles `module` one top-level statement at a time, so that only one
  // statement's tree is held at once. False, with nothing installed, when
  // the module has errors or the stream cannot give what compiling the
  // whole tree gives; `Build` then compiles the whole way. A compilation
  // that would pass the memory budget ends here, with error 10.
  bool Stream(Quon::Module& module, unsigned depth, TextWindow* window);
  // Parses the whole of `module`, then takes each phase through the same
  // steps over the root's statements (unit.h).
  void Whole(Quon::Module& module, unsigned depth);
  // Installs the unit's program, or a failed state with its errors, and
  // counts the trees' peak: the unit's own and its statements' (scratch).
  void Install(Unit& unit, Quon::Handle<Program>& owned, std::size_t scratch_peak);
  // Reports error 10 at `tag`: compiling would pass the memory budget.
  void OverBudgetAt(Unit& unit, Quon::Tag const& tag);
  void Fail(Quon::Module& module, unsigned code, std::string const& message);

  // Given back in the reverse order: the modules first, then the pipeline,
  // the environment, the names and last the loader.
  Quon::Handle<Quon::Loader> loader_;
  Quon::Handle<Quon::Names> names_;
  Quon::Handle<Quon::Environment> environment_;
  Quon::Handle<Quon::Phase> phases_[4];  // resolve, check, declare, compile
  Quon::Handle<Quon::Phase> pipeline_;   // the four, chained
  std::ostream* out_;
  bool interactive_ = false;
  bool on_large_stack_ = false;  // a compilation runs on the large stack now
  Quon::Handle<qn::Run> run_;    // the budgets, the output and the machine of every run
  std::size_t tree_peak_ = 0;
  std::size_t text_peak_ = 0;  // of any one module the last `Compile` compiled
  // Whether the compile running was asked for with a host's source: such a
  // host shows places in modules without a text by reading their files, so
  // the files this compile imports may be read in pieces too.
  bool from_source_ = false;
  std::map<std::string, Quon::Handle<Quon::Module>> modules_;  // by canonical path
  std::vector<Unit*> units_;                                   // the compilations in progress
};

}  // namespace qn

#endif  // QN_INTERPRETER_H
