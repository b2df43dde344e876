// SPDX-License-Identifier: MIT
// Positions in UTF-16 and UTF-8 units and byte offsets.
#include "documents/positions.h"

#include <algorithm>

namespace quon_lsp {

namespace {

// Converts between byte offsets and positions of line and character. The constructor records where
// each line starts; both conversions pick a line from that table and walk its characters from the
// start with `CharacterLength` and `CharacterUnits`, so their cost grows with the length of the
// line.
unsigned char Byte(std::string_view text, std::size_t at) {
  return static_cast<unsigned char>(text[at]);
}

// False past the end of the text, so a sequence that the end cuts short is not taken as well
// formed.
bool Continuation(std::string_view text, std::size_t at) {
  return at < text.size() && (Byte(text, at) & 0xC0) == 0x80;
}

}  // namespace

std::size_t CharacterLength(std::string_view text, std::size_t at) {
  unsigned char const lead = Byte(text, at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;  // the range of the second byte, by the lead
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 1;
  }
  // Only the second byte has a range narrowed by the lead. On a mismatch one byte is consumed and
  // the walk resumes at the next: E0 80 80 gives 1, since 80 is below A0.
  if (at + 1 >= text.size() || Byte(text, at + 1) < low || Byte(text, at + 1) > high) return 1;
  for (std::size_t i = 2; i < length; ++i) {
    if (!Continuation(text, at + i)) return 1;
  }
  return length;
}

std::uint32_t CharacterUnits(std::string_view text, std::size_t at, Encoding encoding) {
  std::size_t const length = CharacterLength(text, at);
  if (encoding == Encoding::kUtf8) return static_cast<std::uint32_t>(length);
  return length == 4 ? 2 : 1;  // astral characters are surrogate pairs
}

LineMap::LineMap(std::string_view text) : text_(text) {
  starts_.push_back(0);
  for (std::size_t at = 0; at < text.size(); ++at) {
    // Steps onto the '\n' so that the pair ends one line, not two: "a\r\nb" gives the starts 0 and
    // 3.
    if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
    if (text[at] == '\n' || text[at] == '\r') starts_.push_back(at + 1);
  }
}

std::size_t LineMap::ContentEnd(std::size_t line) const {
  if (line + 1 >= starts_.size()) return text_.size();
  std::size_t end = starts_[line + 1] - 1;  // the line end's last byte
  if (text_[end] == '\n' && end > starts_[line] && text_[end - 1] == '\r') --end;
  return end;
}

Position LineMap::ToPosition(std::size_t offset, Encoding encoding) const {
  offset = std::min(offset, text_.size());
  auto const after = std::upper_bound(starts_.begin(), starts_.end(), offset);
  std::size_t const line = static_cast<std::size_t>(after - starts_.begin()) - 1;
  // An offset inside a "\r\n" belongs to the end of its line.
  std::size_t const end = std::min(offset, ContentEnd(line));
  std::uint32_t character = 0;
  for (std::size_t at = starts_[line]; at < end;) {
    std::size_t const length = CharacterLength(text_, at);
    if (at + length > end) break;  // inside that character
    character += CharacterUnits(text_, at, encoding);
    at += length;
  }
  return Position{static_cast<std::uint32_t>(line), character};
}

std::size_t LineMap::ToOffset(Position position, Encoding encoding) const {
  if (position.line >= starts_.size()) return text_.size();
  std::size_t const end = ContentEnd(position.line);
  std::size_t at = starts_[position.line];
  std::uint32_t units = 0;
  while (at < end) {
    std::uint32_t const width = CharacterUnits(text_, at, encoding);
    // Stops before a character that the position falls inside: in UTF-16, character 1 at a
    // four-byte character has 0 + 2 > 1 and gives its first byte.
    if (units + width > position.character) break;
    units += width;
    at += CharacterLength(text_, at);
  }
  return at;
}

}  // namespace quon_lsp
