// SPDX-License-Identifier: MIT
// Text from a program or a plug-in made safe to show on a terminal: every
// path, module name, message and source line that quon-run writes goes
// through `Visible`, so that none of them can move the cursor, clear the
// screen or start a line that looks like a diagnostic of its own.
#ifndef QUON_RUN_VISIBLE_H
#define QUON_RUN_VISIBLE_H

#include <cstddef>
#include <string>
#include <string_view>

namespace quon_run {

// The length of the valid UTF-8 sequence that `text` starts with (1 to 4),
// or 0 when it starts with none (an invalid byte, or an empty text).
std::size_t Utf8Length(std::string_view text) noexcept;

// Appends the visible form of the character that `text` starts with to `out`
// and returns the bytes it took (at least 1; `text` must not be empty). A
// tab and valid UTF-8 other than control characters pass unchanged; a line
// break is written `\n`, a carriage return `\r`, and every other control
// character (C0, DEL, C1) and every byte of invalid UTF-8 `\xHH`.
std::size_t AppendVisible(std::string_view text, std::string& out);

// The whole of `text` in its visible form.
//
//   Visible("a\x1b[2Jb\n")  // "a\\x1b[2Jb\\n"
std::string Visible(std::string_view text);

}  // namespace quon_run

#endif  // QUON_RUN_VISIBLE_H
