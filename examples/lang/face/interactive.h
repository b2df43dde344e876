// SPDX-License-Identifier: MIT
// Modules compiled for an interactive session (the interpreter's option
// `kInteractiveOption` set to 1): every top-level `let` and `fn` is
// exported, so that a host can carry them to the next entry; an entry whose
// last statement is an expression exports its value under the empty name,
// which no program can write (so it never hides a binding of the session);
// and the last ';' of an entry may be left out.
#ifndef QN_INTERACTIVE_H
#define QN_INTERACTIVE_H

#include <quon/quon.h>

#include <string>

#include "front/syntax.h"

namespace qn {

// The option number, as hosts know it (quon-run's `kInteractive`).
inline constexpr unsigned kInteractiveOption = 1;

// The text to compile for an entry: `text`, and "\n;" after it unless its
// last character other than white space is already a ';'. Offsets into the
// result are offsets into `text` up to its end.
std::string EntryText(Substring<char const> text);

// Exports the top-level bindings of `root` and turns a last statement that
// is an expression into an exported `let` of the empty name, the new node
// made in `heap`.
void ExposeEntry(Root& root, Quon::Heap& heap, Quon::Names& names);

}  // namespace qn

#endif  // QN_INTERACTIVE_H
