// SPDX-License-Identifier: MIT
// `Program`: the state of a Qn module that compiled (stage 1) and then ran
// (stage 2). The program keeps the code,
// the constants, the imports and exports environments, the module-level
// values, and references on the programs it imports, so that their values
// stay alive as long as this program can reach them.
#ifndef QN_PROGRAM_H
#define QN_PROGRAM_H

#include <quon/quon.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "code/code.h"
#include "code/packed_code.h"
#include "code/runner.h"
#include "front/syntax.h"
#include "support/budget.h"
#include "support/counted.h"
#include "values/cell.h"
#include "values/types.h"
#include "values/values.h"

namespace qn {

class Program;

// Whether the program of exported functions still lives. Counted: the
// program holds one reference and each exported function one.
struct Liveness : Attachment {
  Program* program = nullptr;
};

// A name that the module takes from outside: from an imported module (then
// `source` is the program's own imports environment) or from the
// interpreter's environment.
struct External {
  Quon::Environment* source;
  Quon::Signature signature;
  char const* name;  // interned
  Type type;
};

// An exported module-level binding: its signature in the exports
// environment and the global slot whose value it gets once the module ran.
struct Exported {
  Quon::Signature signature;
  std::uint32_t slot;
};

// What running a program made of it: its stage, its module-level values,
// the values of the names it takes from outside, the errors of a failed
// run and the objects of its exports. One owner writes it: the run of the
// interpreter (run/run.h, and its machine); everything else reads.
class ModuleRun {
 public:
  ModuleRun() = default;
  ~ModuleRun() { Clear(); }
  ModuleRun(ModuleRun const&) = delete;
  ModuleRun& operator=(ModuleRun const&) = delete;

  // 1 until the program ran to the end, then 2.
  unsigned stage() const { return stage_; }
  // A run failed: the program never runs again.
  bool failed() const { return failed_; }
  // The program is running (a program never runs inside itself).
  bool running() const { return running_; }
  std::vector<Quon::Error> const& errors() const { return errors_; }
  // By global slot; one reference on each object held.
  std::vector<Cell> const& globals() const { return globals_; }
  // The value of each exported binding as an object, in the order of
  // `Program::exported`, made once the module has run; one reference on
  // each.
  std::vector<Quon::Handle<Object const>> const& exported() const { return exported_; }

 private:
  friend class Run;
  friend class Machine;
  friend class Program;  // clears it first when it goes

  // Gives back every value held.
  void Clear() noexcept {
    exported_.clear();
    for (Cell& global : globals_) Release(global);
    globals_.clear();
    for (Cell& external : externals_) Release(external);
    externals_.clear();
  }

  unsigned stage_ = 1;
  bool failed_ = false;
  bool running_ = false;
  std::vector<Cell> globals_;
  std::vector<Cell> externals_;  // by the slot of `Program::externals`
  std::vector<Quon::Error> errors_;
  std::vector<Quon::Handle<Object const>> exported_;
};

// Counted; created with one reference by the interpreter, which hands it to
// `Module::SetState`. Stage 1 after a clean compilation, 2 once `Run` has
// finished. A run that fails leaves it at stage 1 with the run's error (and
// the trace of calls that led to it) in `GetErrors`.
class Program final : public Quon::Module::State {
 public:
  // Takes references on `names` (the code keeps interned names), on
  // `environment` (the interpreter's, where builtins are found) and on
  // `runner` (the interpreter's run, where the code runs).
  Program(Quon::Module& module, Quon::Names& names, Quon::Environment& environment, Runner& runner);
  ~Program() override;
  Program(Program const&) = delete;
  Program& operator=(Program const&) = delete;

  unsigned int GetStage() const override { return results.stage(); }
  Range<Quon::Error const> GetErrors() const override;
  // Borrowed; the program holds one reference on each.
  Quon::Environment* GetImports() const override { return imports.get(); }
  Quon::Environment* GetExports() const override { return exports.get(); }
  // Writes `class` ("qn::Program"), `references`, `stage`, then the
  // environments nested as `imports` and `exports`, through the stream's
  // formatter (so values print in Qn's syntax when the interpreter is imbued).
  void Insert(std::ostream& stream) const override;

  // Takes a reference on `dependency`, imported by `site`, unless it is
  // already listed.
  void Depend(Program& dependency, Syntax const& site);
  // True when `dependency` is listed in `dependencies`.
  bool DependsOn(Program const& dependency) const;

  // Copies the `count` instructions of `code`, with the span of each from
  // `spans`, into the code store as `proto`'s code; the copy lives as long
  // as the program. The store's blocks, like the program's tables, are
  // counted against the memory budget.
  void Store(Instruction const* code, Span const* spans, std::size_t count, Proto& proto);
  // Packs the `count` instructions of `code`, with the span of each from
  // `spans`, into the code store as the next piece of top-level code, of
  // `frame` registers; the packed copy lives as long as the program.
  void StorePiece(Instruction const* code, Span const* spans, std::size_t count,
                  std::uint16_t frame);
  // A new proto, owned by the program.
  Proto& NewProto();
  // Copies the interned `names` into the program; the copy lives as long as
  // the program.
  char const* const* StoreNames(char const* const* names, std::uint32_t count);
  // Copies the register numbers `registers` into the program, likewise.
  std::uint16_t const* StoreRegisters(std::uint16_t const* registers, std::uint32_t count);
  // The index of the constant that holds `value` (a literal's object): one
  // constant per number, whatever object it came in, and per other object.
  std::uint32_t ConstantIndex(Object const& value);
  // Forgets what only the compilation needed (the import statements, the
  // constants' index): only the code runs. Throws nothing.
  void ReleaseTree() noexcept;

  std::string name;      // the module's name, the module part of its signatures
  Quon::Module* module;  // the module compiled, for tags; not owned
  Quon::Handle<Quon::Names> names;
  Quon::Handle<Quon::Environment> environment;
  Quon::Handle<Quon::DefaultEnvironment> imports;
  Quon::Handle<Quon::DefaultEnvironment> exports;
  std::vector<Quon::Handle<Program>> dependencies;
  // The states of the modules imported through a loader, or with `as`:
  // executed already, their values bound in `imports` at compile time (the
  // loader, or the interpreter, keeps the modules themselves).
  std::vector<Quon::Handle<Quon::Module::State>> loaded;
  // The import of each: the statement while the tree lives, and its span.
  std::vector<Syntax const*> dependency_sites;
  std::vector<Quon::Tag> dependency_tags;
  CountedVector<char const*> global_names;
  // The callee's name of each call through a name that is checked as it
  // runs, by the call's offset in increasing order: what a fault of the
  // call calls it, without the module's text.
  CountedVector<std::pair<std::uint32_t, char const*>> callee_names;
  std::vector<Exported> exported;
  std::vector<External> externals;
  // The compiled code: the top-level code in pieces, packed (it runs
  // once), run in order, and for each function its global slot and code.
  std::vector<PackedPiece> pieces;
  CountedVector<std::pair<std::uint32_t, Proto const*>> functions;
  // The anonymous functions, made by the code as it runs.
  CountedVector<Proto const*> closures;
  CountedVector<Cell> constants;  // a reference on each string
  // What running it made; the run writes it.
  ModuleRun results;
  // Cleared when the program goes, so that the functions it exported to a
  // host stop running.
  Quon::Handle<Liveness> liveness;
  // The run of the interpreter that compiled the program.
  Quon::Handle<Runner> runner;
  // What a host's call of one of the program's functions returns to: a
  // record with no code and no registers of its own.
  Proto host;

 private:
  // The constants by value: numbers by their bits (their literal objects
  // may go before the compilation ends), others by object.
  std::unordered_map<Object const*, std::uint32_t, std::hash<Object const*>,
                     std::equal_to<Object const*>,
                     Counted<std::pair<Object const* const, std::uint32_t>>>
      constant_index_;
  std::unordered_map<std::uint64_t, std::uint32_t, std::hash<std::uint64_t>,
                     std::equal_to<std::uint64_t>,
                     Counted<std::pair<std::uint64_t const, std::uint32_t>>>
      number_index_;
  CountedVector<std::uint8_t> packing_;         // a piece on its way to the store
  std::deque<Proto> protos_;                    // counted by hand, in `stored_`
  std::vector<std::unique_ptr<char[]>> store_;  // blocks of code and names
  char* free_ = nullptr;                        // the unused rest of the last block
  std::size_t room_ = 0;
  std::size_t stored_ = 0;  // the bytes of the store's blocks and protos, counted
  // The account that the compilation counted the program in; the program
  // holds a reference, and gives back to it what it counted.
  budget::Account* account_;
};

}  // namespace qn

#endif  // QN_PROGRAM_H
