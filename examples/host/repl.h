// SPDX-License-Identifier: MIT
// The interactive session of quon-run: each entry a module compiled and run
// by the same interpreter, the bindings of earlier entries visible to later
// ones through the interpreter's environment, the value of an expression
// echoed in the language's syntax.
//
// What the plug-in is asked for: option `Quon::InteractiveOption` set to 1
// (through `SetOption`, the value written as text). An interpreter that
// knows it exports every top-level binding of the modules it compiles and
// the value of an entry that is an expression under the empty name, and
// accepts an entry without its last separator. One that does not still runs
// each entry; only what it exports carries over. With an interpreter that
// takes the option, an entry goes on on the next line while the plug-in's
// only errors for it are that it ended early (quon/plugin.h). Ctrl-C while an entry runs stops it
// (interrupts.h) and drops its bindings; at a prompt it drops the entry being typed.
#ifndef QUON_RUN_REPL_H
#define QUON_RUN_REPL_H

#include <quon/plugin.h>

#include <string>
#include <vector>

#include "guard.h"
#include "line_reader.h"
#include "report.h"

namespace quon_run {

// True when every error of `module` but its notes says that the text ended
// before the entry did (`Quon::IncompleteEntryCode`, quon/plugin.h), and
// there is one: the entry goes on on the next line.
bool Incomplete(Quon::Module const& module);

// Reads entries until the end of input or ":quit"; the exports of `files`
// that ran (the inputs given before the session) are visible from the
// start. Diagnostics of entries go to the reporter and leave the guard's
// status as it was.
void Interact(Guard& guard, Reporter& reporter, Quon::Interpreter& interpreter, LineReader& reader,
              std::vector<Quon::Handle<Quon::Module>> const& files);

}  // namespace quon_run

#endif  // QUON_RUN_REPL_H
