// SPDX-License-Identifier: MIT
// Positions as the editor protocol counts them: a zero-based line and a
// zero-based character offset in that line, in UTF-16 code units unless the
// client and server agreed on UTF-8 (bytes). Lines end at "\n", "\r\n" or a
// lone "\r". Plug-ins' tags count bytes from the start of the text; a
// `LineMap` converts between the two.
//
//   LineMap lines(text);
//   Position at = lines.ToPosition(error.GetOffset(), Encoding::kUtf16);
//   std::size_t offset = lines.ToOffset(at, Encoding::kUtf16);  // back again
#ifndef QUON_LSP_DOCUMENTS_POSITIONS_H
#define QUON_LSP_DOCUMENTS_POSITIONS_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quon_lsp {

// How the characters of a position are counted.
enum class Encoding { kUtf16, kUtf8 };

struct Position {
  std::uint32_t line = 0;
  std::uint32_t character = 0;
  bool operator==(Position const& other) const {
    return line == other.line && character == other.character;
  }
};

// The bytes of the UTF-8 character at `text[at]`: its length when the bytes
// there are a well-formed sequence, else 1 (a stray byte counts as one
// character of one unit, as a decoder's replacement character would).
std::size_t CharacterLength(std::string_view text, std::size_t at);
// The code units of that character in `encoding`.
std::uint32_t CharacterUnits(std::string_view text, std::size_t at, Encoding encoding);

// The lines of one text, which the map views and must outlive it unchanged.
class LineMap {
 public:
  explicit LineMap(std::string_view text);

  // The position of byte `offset`. An offset inside a character gives the
  // position of that character; one past the end of the text gives the end.
  Position ToPosition(std::size_t offset, Encoding encoding) const;
  // The byte offset of `position`, clamped as the protocol says: a
  // character past the end of its line means the end of the line (before
  // its line end), a line past the last means the end of the text; a
  // character inside a character (half of a surrogate pair) means that
  // character's start.
  std::size_t ToOffset(Position position, Encoding encoding) const;

  std::size_t lines() const { return starts_.size(); }

 private:
  // Where the content of `line` ends: before its line end.
  std::size_t ContentEnd(std::size_t line) const;

  std::string_view text_;
  std::vector<std::size_t> starts_;  // the first byte of each line
};

}  // namespace quon_lsp

#endif  // QUON_LSP_DOCUMENTS_POSITIONS_H
