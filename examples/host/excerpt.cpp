// SPDX-License-Identifier: MIT
// Source excerpts of diagnostics.
#include "excerpt.h"

#include <algorithm>

#include "visible.h"

namespace quon_run {

namespace {

// The start of the character that ends at `at`, not before `floor`: the
// lead byte of a valid UTF-8 sequence that ends there, else the byte before.
// No valid sequence reaches into another, so this finds the same characters
// as a walk forward from the start of the line.
std::size_t Previous(std::string_view text, std::size_t floor, std::size_t at) {
  for (std::size_t length = 4; length >= 2; --length) {
    if (at - floor >= length && Utf8Length(text.substr(at - length, length)) == length) {
      return at - length;
    }
  }
  return at - 1;
}

// The start of the character after the one at `at`, not past `end`.
std::size_t Next(std::string_view text, std::size_t at, std::size_t end) {
  return at + std::max<std::size_t>(1, Utf8Length(text.substr(at, end - at)));
}

}  // namespace

Excerpt ExcerptOf(std::string_view text, std::size_t line_start, std::size_t line_end,
                  std::size_t start, std::size_t stop) {
  line_end = std::min(line_end, text.size());
  line_start = std::min(line_start, line_end);
  if (line_end > line_start && text[line_end - 1] == '\r') --line_end;
  std::size_t const anchor = std::clamp(start, line_start, line_end);

  // Only a line of more than the width is cut; counting stops past it.
  std::size_t characters = 0;
  for (std::size_t at = line_start; at < line_end && characters <= kExcerptWidth;
       at = Next(text, at, line_end)) {
    ++characters;
  }
  std::size_t first = line_start;
  if (characters > kExcerptWidth) {
    first = anchor;
    for (std::size_t k = 0; k < kExcerptWidth / 3 && first > line_start; ++k) {
      first = Previous(text, line_start, first);
    }
  }

  Excerpt excerpt;
  if (first > line_start) {
    excerpt.line = "...";
    excerpt.carets = "   ";
  }
  bool marked = false;
  std::size_t at = first;
  for (std::size_t shown = 0; at < line_end && shown < kExcerptWidth; ++shown) {
    std::size_t const before = excerpt.line.size();
    std::size_t const taken = AppendVisible(text.substr(at, line_end - at), excerpt.line);
    std::size_t const written = excerpt.line.size() - before;
    // A character written as it is takes one column; an escape its length.
    std::size_t const width = written == taken ? 1 : written;
    if (at < start) {
      if (text[at] == '\t') {
        excerpt.carets += '\t';
      } else {
        excerpt.carets.append(width, ' ');
      }
    } else if (at < stop) {
      excerpt.carets += marked ? '~' : '^';
      excerpt.carets.append(width - 1, '~');
      marked = true;
    }
    at += taken;
  }
  if (at < line_end) excerpt.line += "...";
  if (!marked) excerpt.carets += '^';
  return excerpt;
}

}  // namespace quon_run
