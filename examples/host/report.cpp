// SPDX-License-Identifier: MIT
// Printing diagnostics.
#include "report.h"

#include <quon/plugin.h>

#include <algorithm>
#include <ostream>
#include <vector>

namespace quon_run {

namespace {

// The most characters of a source line that a diagnostic shows.
constexpr std::size_t kWidth = 120;

// The length of the valid UTF-8 sequence at `text[i]`, or 0.
std::size_t SequenceLength(std::string const& text, std::size_t i) {
  auto at = [&text](std::size_t j) -> unsigned {
    return j < text.size() ? static_cast<unsigned char>(text[j]) : 0u;
  };
  auto continues = [&](std::size_t j, unsigned low = 0x80, unsigned high = 0xBF) {
    return at(j) >= low && at(j) <= high;
  };
  unsigned lead = at(i);
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return continues(i + 1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
    unsigned high = lead == 0xED ? 0x9F : 0xBF;
    return continues(i + 1, low, high) && continues(i + 2) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    unsigned low = lead == 0xF0 ? 0x90 : 0x80;
    unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
    return continues(i + 1, low, high) && continues(i + 2) && continues(i + 3) ? 4 : 0;
  }
  return 0;
}

// One character of a source line as it is echoed: tabs stay (so the caret
// line can follow them), other control bytes and invalid UTF-8 become '?'.
// Returns the bytes the character takes in the text.
std::size_t Echo(std::string const& text, std::size_t i, std::string& line) {
  std::size_t length = SequenceLength(text, i);
  auto byte = static_cast<unsigned char>(text[i]);
  if (length == 0 || (length == 1 && ((byte < 0x20 && byte != '\t') || byte == 0x7F))) {
    line += '?';
    return 1;
  }
  line.append(text, i, length);
  return length;
}

// `: message`, or nothing for an error without items.
std::string Colon(std::string const& message) { return message.empty() ? message : ": " + message; }

}  // namespace

Place Locate(std::string const& text, std::size_t offset) {
  offset = std::min(offset, text.size());
  // The end of a text that ends with a line break belongs to its last line.
  if (offset == text.size() && offset > 0 && text[offset - 1] == '\n') --offset;
  Place place{1, 1, 0, 0};
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++place.line;
      place.line_start = i + 1;
    }
  }
  for (std::size_t i = place.line_start; i < offset;) {
    i += std::max<std::size_t>(1, SequenceLength(text, i));
    ++place.column;
  }
  place.line_end = text.find('\n', place.line_start);
  if (place.line_end == std::string::npos) place.line_end = text.size();
  return place;
}

void Reporter::Name(Quon::Module const& module, std::string const& name) { names_[&module] = name; }

std::string Reporter::FileOf(Quon::Module const& module) const {
  Substring<char const> path = module.GetPath();
  if (!path.empty()) return std::string(path.begin(), path.end());
  auto named = names_.find(&module);
  return named == names_.end() ? std::string("<input>") : named->second;
}

void Reporter::Print(Quon::Module const& module) {
  for (Quon::Error const& error : module.GetErrors()) Print(error, module);
}

void Reporter::Print(Quon::Error const& error, std::string const& file) {
  out_ << file << ": error " << error.GetCode() << Colon(Quon::MessageOf(error)) << '\n';
}

void Reporter::Problem(Quon::Module const& module, std::string const& message) {
  out_ << FileOf(module) << ": error: " << message << '\n';
}

void Reporter::Print(Quon::Error const& error, Quon::Module const& module) {
  Quon::Module const& source =
      error.GetHandle() ? *static_cast<Quon::Module const*>(error.GetHandle()) : module;
  std::string message = Colon(Quon::MessageOf(error));
  auto key = std::make_tuple(static_cast<void const*>(&source), error.GetOffset(),
                             error.GetExtent(), error.GetCode(), message);
  if (!printed_.insert(key).second) return;

  std::string file = FileOf(source);
  Substring<char const> view = source.GetText();
  std::string text(view.begin(), view.end());
  if (error.GetOffset() == 0xFFFFFFFFu) {
    out_ << file << ": error " << error.GetCode() << message << '\n';
    return;
  }
  Place place = Locate(text, error.GetOffset());
  out_ << file << ':' << place.line << ':' << place.column << ": error " << error.GetCode()
       << message << '\n';

  // The line's characters, each with where it starts in the text.
  struct Character {
    std::size_t offset;
    std::string echo;
  };
  std::vector<Character> characters;
  for (std::size_t i = place.line_start; i < place.line_end;) {
    if (i + 1 == place.line_end && text[i] == '\r') break;  // a CRLF line break
    Character character{i, std::string()};
    i += Echo(text, i, character.echo);
    characters.push_back(std::move(character));
  }
  std::size_t start = std::min<std::size_t>(error.GetOffset(), text.size());
  std::size_t stop =
      std::max<std::size_t>(start, std::min<std::size_t>(error.GetExtent(), text.size()));
  // A long line is shown as a window around the start of the span.
  std::size_t first = 0;
  std::size_t last = characters.size();
  std::size_t column = place.column - 1;
  if (characters.size() > kWidth) {
    first = column > kWidth / 3 ? column - kWidth / 3 : 0;
    last = std::min(characters.size(), first + kWidth);
  }
  std::string line = first > 0 ? "..." : "";
  std::string carets = first > 0 ? "   " : "";
  for (std::size_t k = first; k < last; ++k) {
    Character const& character = characters[k];
    line += character.echo;
    if (character.offset < start) {
      carets += character.echo == "\t" ? '\t' : ' ';
    } else if (character.offset < stop) {
      carets += carets.find('^') == std::string::npos ? '^' : '~';
    }
  }
  if (last < characters.size()) line += "...";
  if (carets.find('^') == std::string::npos) carets += '^';
  out_ << line << '\n' << carets << '\n';
}

}  // namespace quon_run
