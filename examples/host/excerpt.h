// SPDX-License-Identifier: MIT
// The source line that a diagnostic shows, and the caret line under its
// span.
#ifndef QUON_RUN_EXCERPT_H
#define QUON_RUN_EXCERPT_H

#include <cstddef>
#include <string>
#include <string_view>

namespace quon_run {

// The most characters of a source line that a diagnostic shows.
inline constexpr std::size_t kExcerptWidth = 120;

struct Excerpt {
  std::string line;
  std::string carets;
};

// The line of `text` from `line_start` to `line_end` (without its line
// break; a carriage return before it is left out) with carets under the
// characters from byte `start` up to byte `stop`; an empty span gets one
// caret at `start`. Characters appear as `Visible` writes them, and the
// caret line follows their widths (tabs stay tabs before the span). A line
// of more than `kExcerptWidth` characters is cut to a window of that many
// that begins a third of its width before `start`, with "..." where it was
// cut. Time and memory are proportional to the window, whatever the length
// of the line.
Excerpt ExcerptOf(std::string_view text, std::size_t line_start, std::size_t line_end,
                  std::size_t start, std::size_t stop);

}  // namespace quon_run

#endif  // QUON_RUN_EXCERPT_H
