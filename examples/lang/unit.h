// SPDX-License-Identifier: MIT
// `Unit`: one module on its way through the compile pipeline. The parser
// makes its tree; the phases (resolve, check, declare), chained into one
// `Quon::Phase` by `NewDefaultPhase`, each take the unit as their item and
// return it for the next.
#ifndef QN_UNIT_H
#define QN_UNIT_H

#include <quon/quon.h>

#include <vector>

#include "diagnostics.h"
#include "program.h"
#include "syntax.h"
#include "types.h"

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
  Syntax* node;      // its Let or Definition
  Type type;
  bool exported;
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
