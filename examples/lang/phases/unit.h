// SPDX-License-Identifier: MIT
// `Unit`: one module on its way through the compile pipeline. The parser
// makes its tree; the phases (resolve, check, declare, compile) each take
// the unit as their item and return it for the next.
//
// Every compilation is one protocol: each phase is given the unit once to
// begin (`imports` loaded, `top` given global slots), once per top-level
// statement other than the leading imports, in order, and once to end.
// Streamed, the module's top-level names come from `Skim`, the statements
// from the parser one at a time, and the pipeline takes each step through
// every phase, so each statement's tree can go as soon as it is compiled.
// Compiled whole (an interactive entry, or a streamed module that met an
// error or asked for it with `retry`), the parser reads the whole tree
// first, the names come from its root, and each phase takes every step
// before the next phase begins: so errors are found, limited and ordered
// as a module read whole reads them, and only one phase runs after a
// syntax error anywhere (none does).
#ifndef QN_UNIT_H
#define QN_UNIT_H

#include <quon/quon.h>

#include <memory>
#include <vector>

#include "code/program.h"
#include "front/diagnostics.h"
#include "front/literals.h"
#include "front/skim.h"
#include "front/syntax.h"
#include "support/counted.h"
#include "support/scratch.h"
#include "values/types.h"

namespace qn {

struct Unit;

// Finds, compiles and hands back the module that an `import` names; the
// interpreter is the one importer. Null after reporting why it could not
// (to `unit`'s diagnostics).
class Importer {
 public:
  virtual Program* Import(Unit& unit, qn::Import const& statement) = 0;
  // The module that `statement` names, compiled and executed already: the
  // loader's answer when the interpreter has one, else (for `import ... as`)
  // the imported program, run now. The unit's program keeps a reference on
  // it. Null after reporting why it could not.
  virtual Quon::Module* Load(Unit& unit, qn::Import const& statement) = 0;
  // True when every import goes through `Load`: the host gave a loader.
  virtual bool Loads() const = 0;

 protected:
  ~Importer() = default;
};

// A module-level binding, by global slot.
struct Global {
  char const* name;  // interned
  Kind kind;         // of its statement: kLet or kDefinition
  Type type;
  bool exported;
};

// What the phases are asked to do with a unit.
enum class Step : std::uint8_t {
  kBegin,      // load `imports`, give `top` its global slots
  kStatement,  // the top-level `statement`
  kEnd,        // every statement has been through
};

// What a phase keeps of a streamed unit from one step to the next; the
// unit owns it.
class PhaseState {
 public:
  virtual ~PhaseState() = default;
};

struct Unit {
  // Throws `OverBudget` when the tree's first block would pass the budget.
  Unit(Quon::Module& module, Program& program, Importer& importer)
      : module(module),
        program(program),
        importer(importer),
        diagnostics(module),
        tree(Quon::Adopt(new ScratchHeap(kTreeBlock))) {}

  // The first block of `tree`: a streamed unit keeps only its root and
  // imports there.
  static constexpr std::size_t kTreeBlock = std::size_t{4} << 10;

  Quon::Module& module;
  Program& program;
  Importer& importer;
  Diagnostics diagnostics;
  // The root and the imports; compiled whole, the whole tree. Literal nodes
  // borrow their values from `literals`.
  Quon::Handle<ScratchHeap> tree;
  Literals literals;
  Root* root = nullptr;
  CountedVector<Global> globals;
  unsigned depth = 0;     // how many imports led here
  bool resolved = false;  // the statements' names are looked up (some maybe in vain)

  Step step = Step::kBegin;
  std::vector<Import*> imports;  // kBegin: the import statements
  CountedVector<TopName> top;    // kBegin: the top-level definitions, in order
  Syntax* statement = nullptr;   // kStatement
  // Set by a phase when a streamed unit cannot give what a whole one would:
  // the interpreter then compiles the module again, whole.
  bool retry = false;
  std::unique_ptr<PhaseState> resolving;
  std::unique_ptr<PhaseState> checking;
  std::unique_ptr<PhaseState> compiling;
};

// The three phases, each a new component with one reference for the caller.
// Each reports its errors through its `OnError`, which collects them into
// the unit's diagnostics. Resolve and declare do nothing once the unit has
// errors; check also runs after resolve errors (an unresolved name is
// "any"), so that one compilation reports both kinds.
Quon::Phase* NewResolvePhase();  // names to slots; imports loaded
Quon::Phase* NewCheckPhase();    // static types: operands, calls, conditions
Quon::Phase* NewDeclarePhase();  // exports bound by signature in the exports

}  // namespace qn

#endif  // QN_UNIT_H
