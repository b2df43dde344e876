// SPDX-License-Identifier: MIT
// Modules compiled for an interactive session (the interpreter's option
// `kInteractiveOption` set to 1): every top-level `let` and `fn` is
// exported, so that a host can carry them to the next entry; an entry whose
// last statement is an expression exports its value under the empty name,
// which no program can write (so it never hides a binding of the session);
// and the last ';' of an entry may be left out (the parser's `SetEntry`).
#ifndef QN_INTERACTIVE_H
#define QN_INTERACTIVE_H

#include <quon/quon.h>

#include "front/syntax.h"

namespace qn {

// The option number, as hosts know it (`Quon::InteractiveOption`).
inline constexpr unsigned kInteractiveOption = 1;

// Exports the top-level bindings of `root` and turns a last statement that
// is an expression into an exported `let` of the empty name, the new node
// made in `heap`.
void ExposeEntry(Root& root, Quon::Heap& heap, Quon::Names& names);

}  // namespace qn

#endif  // QN_INTERACTIVE_H
