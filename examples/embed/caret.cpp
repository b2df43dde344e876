// SPDX-License-Identifier: MIT
// Printing a diagnostic with a caret.
#include "caret.h"

#include <quon/plugin.h>

#include <algorithm>
#include <ostream>
#include <string>

namespace embed {

namespace {

// Turns an error's byte offsets into a line number, a column and a marked source line. The text
// comes from the module the error points to, or from the fallback, and an offset outside that text
// leaves only the path and heading.
std::string Text(Substring<char const> text) { return std::string(text.begin(), text.end()); }

// A UTF-8 continuation byte, which starts no column of its own.
bool Continues(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

void PrintDiagnostic(std::ostream& out, Quon::Error const& error, Quon::Module const& fallback) {
  auto const* module = static_cast<Quon::Module const*>(error.GetHandle());
  if (!module) module = &fallback;
  std::string heading = " error " + std::to_string(error.GetCode()) + ": " + Quon::MessageOf(error);
  std::string text = Text(module->GetText());
  // An offset equal to the size passes, so an error at the end of input still gets its line.
  if (error.GetOffset() == 0xFFFFFFFFu || error.GetOffset() > text.size()) {
    out << Text(module->GetPath()) << ":" << heading << '\n';
    return;
  }
  std::size_t offset = error.GetOffset();
  // Offset 0 is split off because `offset - 1` would wrap and search the whole text. In "a\nbc",
  // offset 3 finds the break at 1, so the line starts at 2 and the place is 2:2.
  std::size_t start = offset == 0 ? std::string::npos : text.rfind('\n', offset - 1);
  start = start == std::string::npos ? 0 : start + 1;
  std::size_t end = std::min(text.find('\n', start), text.size());
  auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(start), '\n');
  unsigned column = 1;
  std::string caret;
  for (std::size_t i = start; i < offset; ++i) {
    if (Continues(text[i])) continue;
    ++column;
    // Tabs are copied so that the caret line advances as the source line does.
    caret += text[i] == '\t' ? '\t' : ' ';
  }
  // An empty span still covers one byte, and a span over several lines stops at the end of the
  // first.
  std::size_t last = std::max(offset + 1, std::min<std::size_t>(error.GetExtent(), end));
  for (std::size_t i = offset; i < last; ++i) {
    if (i >= end || !Continues(text[i])) caret += '^';
  }
  out << Text(module->GetPath()) << ":" << line << ":" << column << ":" << heading << '\n'
      << "  " << text.substr(start, end - start) << '\n'
      << "  " << caret << '\n';
}

}  // namespace embed
