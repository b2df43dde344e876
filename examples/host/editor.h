// SPDX-License-Identifier: MIT
// The line editor of interactive sessions, as quon-run's own small shared
// object gives it (editline/): the few calls of libedit that a session
// makes. quon-run loads that object, and so libedit and what libedit
// needs, only when a session on a terminal starts; running a file loads
// none of it.
#ifndef QUON_RUN_EDITOR_H
#define QUON_RUN_EDITOR_H

namespace quon_run {

// libedit's calls, by the names of its readline interface. Plain C
// functions: nothing may be thrown through them.
struct Editor {
  // Shows `prompt` and reads characters into a line; `on_line` gets the
  // line once complete (to be given back with `std::free`), or null at the
  // end of input.
  void (*install)(char const* prompt, void (*on_line)(char* line));
  // Reads what standard input has ready, one character.
  void (*read_char)();
  // Ends the reading of a line.
  void (*remove)();
  // Keeps `line` in the history.
  void (*remember)(char const* line);
};

// The entry point of the editor's object: `Editor const* quon_run_editor()`.
inline constexpr char const kEditorSymbol[] = "quon_run_editor";
using EditorFunction = Editor const* (*)();

// The editor, its object loaded on the first call; null when quon-run was
// built without it or the object cannot be loaded (lines are then read
// plainly).
Editor const* LoadEditor();

}  // namespace quon_run

#endif  // QUON_RUN_EDITOR_H
