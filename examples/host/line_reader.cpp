// SPDX-License-Identifier: MIT
// Reading lines, edited where that can be had.
#include "line_reader.h"

#include <cstdlib>
#include <iostream>

#if defined(QUON_RUN_HAVE_LIBEDIT)
#include <editline/readline.h>
#endif

namespace quon_run {

bool LineReader::Read(char const* prompt, std::string& line) {
#if defined(QUON_RUN_HAVE_LIBEDIT)
  if (terminal_) {
    std::cout.flush();
    char* read = readline(prompt);
    if (!read) {
      std::cout << '\n';  // the shell's prompt starts on a line of its own
      return false;
    }
    line = read;
    std::free(read);
    return true;
  }
#endif
  if (terminal_) std::cout << prompt << std::flush;
  if (!std::getline(std::cin, line)) {
    if (terminal_) std::cout << '\n';
    return false;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

void LineReader::Remember(std::string const& entry) {
#if defined(QUON_RUN_HAVE_LIBEDIT)
  if (terminal_ && !entry.empty()) add_history(entry.c_str());
#else
  (void)entry;
#endif
}

}  // namespace quon_run
