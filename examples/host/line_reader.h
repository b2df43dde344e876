// SPDX-License-Identifier: MIT
// Reading the lines of an interactive session: with line editing and
// history (libedit, through the editor's own object: editor.h) when quon-run
// was built with it and standard input is a terminal, else plain lines from standard input. On a
// terminal, Ctrl-C while a line is read drops what was typed of it (interrupts.h).
#ifndef QUON_RUN_LINE_READER_H
#define QUON_RUN_LINE_READER_H

#include <string>

namespace quon_run {

class LineReader {
 public:
  // What a read ended with.
  enum class Got { kLine, kEnd, kInterrupted };

  // `terminal`: standard input is a terminal, so prompts are shown.
  explicit LineReader(bool terminal) : terminal_(terminal) {}

  // Shows `prompt` (on a terminal) and reads one line without its line
  // break: `kLine`; `kEnd` at the end of input; `kInterrupted` when Ctrl-C
  // was pressed while it waited, the line then dropped and the terminal on
  // a new line.
  Got Read(char const* prompt, std::string& line);
  // Keeps `entry` in the history, for the editor's up arrow.
  void Remember(std::string const& entry);

 private:
  bool terminal_;
};

}  // namespace quon_run

#endif  // QUON_RUN_LINE_READER_H
