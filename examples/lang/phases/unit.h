// SPDX-License-Identifier: MIT
// `Unit`: one module on its way through the compile pipeline. The parser
// makes its tree; the phases (resolve, check, declare, compile), chained
// into one `Quon::Phase` by `NewDefaultPhase`, each take the unit as their
// item and return it for the next.
//
// A unit goes through the pipeline either whole (its root holds every
// statement) or streamed: once to begin, once per top-level statement, in
// order, and once to end. A streamed unit knows its top-level names before
// its statements (from `Skim`), so each statement's tree can go as soon as
// it is compiled; the interpreter compiles the whole way instead when a
// streamed unit meets an error or asks for it (`retry`), so both ways give
// the same code and the same diagnostics.
#ifndef QN_UNIT_H
#define QN_UNIT_H

#include <quon/quon.h>

#include <memory>
#include <vector>

#include "code/program.h"
#include "front/diagnostics.h"
#include "front/skim.h"
#include "front/syntax.h"
#include "values/types.h"

namespace qn {

struct Unit;

// Finds, compiles and hands back the module that an `import` names; the
// interpreter is the one importer. Null after reporting why it could not
// (to `unit`'s diagnostics).
class Importer {
 public:
  virtual Program* Import(Unit& unit, qn::Import const& statement) = 0;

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
  kWhole,      // the whole tree under `root`
  kBegin,      // a streamed unit: load `imports`, give `top` its global slots
  kStatement,  // a streamed unit: the top-level `statement`
  kEnd,        // a streamed unit: every statement has been through
};

// What a phase keeps of a streamed unit from one step to the next; the
// unit owns it.
class PhaseState {
 public:
  virtual ~PhaseState() = default;
};

struct Unit {
  Unit(Quon::Module& module, Program& program, Importer& importer)
      : module(module), program(program), importer(importer), diagnostics(module) {}

  Quon::Module& module;
  Program& program;
  Importer& importer;
  Diagnostics diagnostics;
  Root* root = nullptr;
  std::vector<Global> globals;
  unsigned depth = 0;     // how many imports led here
  bool resolved = false;  // every name has been looked up (some maybe in vain)

  // Streaming.
  Step step = Step::kWhole;
  std::vector<Import*> imports;  // kBegin: the import statements
  std::vector<TopName> top;      // kBegin: the top-level definitions, in order
  Syntax* statement = nullptr;   // kStatement
  // Set by a phase when the streamed unit cannot give what a whole one
  // would: the interpreter then compiles the module again, whole.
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
