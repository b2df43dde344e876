// SPDX-License-Identifier: MIT
// `Program`: the state of a Qn module that compiled (stage 1) and then ran
// (stage 2). It owns everything the module's compilation made: the syntax
// tree's heap, the imports and exports environments, the module-level
// values, and references on the programs it imports, so that their values
// stay alive as long as this program can reach them.
#ifndef QN_PROGRAM_H
#define QN_PROGRAM_H

#include <quon/quon.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "bridge.h"
#include "syntax.h"
#include "types.h"
#include "values.h"

namespace qn {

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

// Counted; created with one reference by the interpreter, which hands it to
// `Module::SetState`. Stage 1 after a clean compilation, 2 once `Run` has
// finished. A run that fails leaves it at stage 1 with the run's error in
// `GetErrors`.
class Program final : public Quon::Module::State {
 public:
  // Takes references on `names` (the nodes keep interned names) and on
  // `environment` (the interpreter's, where builtins are found).
  Program(Quon::Module& module, Quon::Names& names, Quon::Environment& environment);
  ~Program() override;
  Program(Program const&) = delete;
  Program& operator=(Program const&) = delete;

  unsigned int GetStage() const override { return stage; }
  Range<Quon::Error const> GetErrors() const override;
  // Borrowed; the program holds one reference on each.
  Quon::Environment* GetImports() const override { return imports; }
  Quon::Environment* GetExports() const override { return exports; }
  // Writes `class` ("qn::Program"), `references`, `stage`, then the
  // environments nested as `imports` and `exports`, through the stream's
  // formatter (so values print in Qn's syntax when the interpreter is imbued).
  void Insert(std::ostream& stream) const override;

  // The literal's value: one object per distinct number or string, held by
  // the program (so literal nodes need no reference of their own).
  Object const* Constant(double value);
  Object const* Constant(std::string const& text);

  // Takes a reference on `dependency`, imported by `site`, unless it is
  // already listed.
  void Depend(Program& dependency, Syntax const& site);

  unsigned stage = 1;
  bool failed = false;   // a run failed: the program never runs again
  bool running = false;  // guards against running a program inside itself
  std::string name;      // the module's name, the module part of its signatures
  Quon::Module* module;  // the module compiled, for tags; not owned
  Quon::Heap* heap;      // the syntax tree
  Quon::Names* names;
  Quon::Environment* environment;
  Quon::DefaultEnvironment* imports;
  Quon::DefaultEnvironment* exports;
  Root* root = nullptr;
  std::vector<Program*> dependencies;           // one reference each
  std::vector<Syntax const*> dependency_sites;  // the import of each
  std::vector<char const*> global_names;
  std::vector<Exported> exported;
  std::vector<External> externals;
  // Filled by a run: one reference on each non-null global; the external
  // values are borrowed from the environments that bind them.
  std::vector<Object const*> globals;
  std::vector<Object const*> external_values;
  // The Qn values made of the shared values that a host bound (the
  // external values point at them).
  std::vector<Ref> adopted;
  // Cleared when the program goes, so that the functions it exported to a
  // host stop running; the program holds one reference.
  Liveness* liveness;
  std::vector<Quon::Error> errors;  // of a failed run

 private:
  // One reference on each value.
  std::unordered_map<std::uint64_t, Object const*> numbers_;  // by bit pattern
  std::unordered_map<std::string, Object const*> texts_;
};

}  // namespace qn

#endif  // QN_PROGRAM_H
