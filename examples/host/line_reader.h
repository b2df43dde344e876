// SPDX-License-Identifier: MIT
// Reading the lines of an interactive session: with line editing and
// history (libedit) when quon-run was built with it and standard input is a
// terminal, else plain lines from standard input.
#ifndef QUON_RUN_LINE_READER_H
#define QUON_RUN_LINE_READER_H

#include <string>

namespace quon_run {

class LineReader {
 public:
  // `terminal`: standard input is a terminal, so prompts are shown.
  explicit LineReader(bool terminal) : terminal_(terminal) {}

  // Shows `prompt` (on a terminal) and reads one line without its line
  // break; false at the end of input.
  bool Read(char const* prompt, std::string& line);
  // Keeps `entry` in the history, for the editor's up arrow.
  void Remember(std::string const& entry);

 private:
  bool terminal_;
};

}  // namespace quon_run

#endif  // QUON_RUN_LINE_READER_H
