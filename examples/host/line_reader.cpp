// SPDX-License-Identifier: MIT
// Reading lines, edited where that can be had.
#include "line_reader.h"

#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <iostream>

#include "editor.h"
#include "interrupts.h"

namespace quon_run {

namespace {

// Waits until standard input can be read (true) or Ctrl-C is pressed
// (false). SIGINT is blocked but while it waits, so that a press just before
// the wait is seen, not slept through.
bool AwaitInput() {
  sigset_t interrupt;
  sigset_t unblocked;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  for (;;) {
    sigprocmask(SIG_BLOCK, &interrupt, &unblocked);
    bool const pressed = Interrupts::Take();
    int ready = 0;
    if (!pressed) {
      fd_set input;
      FD_ZERO(&input);
      FD_SET(STDIN_FILENO, &input);
      ready = pselect(STDIN_FILENO + 1, &input, nullptr, nullptr, nullptr, &unblocked);
    }
    int const reason = errno;
    sigprocmask(SIG_SETMASK, &unblocked, nullptr);
    if (pressed) return false;
    if (ready > 0 || reason != EINTR) return true;  // a failure shows in the read
  }
}

// The line the editor completed, through its callback interface.
struct Completed {
  bool done = false;
  bool line = false;
  std::string text;
} completed;

// The editor reads characters by the C library's character type: that of
// the user's environment, or UTF-8 (the texts of Quon's languages) when that
// is a single-byte one such as "C". Nothing else in quon-run depends on it.
void UseMultibyteCharacters() {
  static bool const done = [] {
    if (!std::setlocale(LC_CTYPE, "") || MB_CUR_MAX == 1) std::setlocale(LC_CTYPE, "C.UTF-8");
    return true;
  }();
  (void)done;
}

// Called by the editor (C code, which nothing may be thrown through): a line
// that cannot be held ends the input.
void OnLine(char* line) {
  completed.done = true;
  try {
    if (line) completed.text = line;
    completed.line = line != nullptr;
  } catch (...) {
    completed.line = false;
  }
  std::free(line);
  LoadEditor()->remove();
}

}  // namespace

LineReader::Got LineReader::Read(char const* prompt, std::string& line) {
  Interrupts::Waiting const waiting;
  Interrupts::Take();  // a press before the prompt stopped what ran then
  Editor const* editor = terminal_ ? LoadEditor() : nullptr;
  if (editor) {
    std::cout.flush();
    UseMultibyteCharacters();
    completed = Completed();
    editor->install(prompt, OnLine);
    while (!completed.done) {
      if (!AwaitInput()) {
        editor->remove();
        std::cout << '\n';
        return Got::kInterrupted;
      }
      editor->read_char();
    }
    if (!completed.line) {
      std::cout << '\n';  // the shell's prompt starts on a line of its own
      return Got::kEnd;
    }
    line.swap(completed.text);
    return Got::kLine;
  }
  if (terminal_) {
    std::cout << prompt << std::flush;
    // The terminal gives whole lines: once there is input, a line or the
    // end of input is there.
    if (!AwaitInput()) {
      std::cout << '\n';
      return Got::kInterrupted;
    }
  }
  if (!std::getline(std::cin, line)) {
    if (terminal_) std::cout << '\n';
    return Got::kEnd;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return Got::kLine;
}

void LineReader::Remember(std::string const& entry) {
  Editor const* editor = terminal_ && !entry.empty() ? LoadEditor() : nullptr;
  if (editor) editor->remember(entry.c_str());
}

}  // namespace quon_run
