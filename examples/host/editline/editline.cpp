// SPDX-License-Identifier: MIT
// quon-run's line editor object: libedit's calls behind the table that
// editor.h describes.
#include <editline/readline.h>

#include "../editor.h"

extern "C" __attribute__((visibility("default"))) quon_run::Editor const* quon_run_editor() {
  static quon_run::Editor const editor{
      [](char const* prompt, void (*on_line)(char*)) {
        rl_callback_handler_install(prompt, on_line);
      },
      [] { rl_callback_read_char(); },
      [] { rl_callback_handler_remove(); },
      [](char const* line) { add_history(line); },
  };
  return &editor;
}
