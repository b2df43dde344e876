// SPDX-License-Identifier: MIT
// Byte offsets and the protocol's positions, both ways, in UTF-16 and
// UTF-8, over texts with multi-byte and astral characters and every kind of
// line end; and the changes an editor sends, applied to a text.
#include "documents/positions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documents/documents.h"
#include "documents/uri.h"

namespace {

using quon_lsp::Encoding;
using quon_lsp::LineMap;
using quon_lsp::Position;

// "é" is 2 bytes and 1 UTF-16 unit, "€" 3 bytes and 1 unit, "😀" (U+1F600)
// 4 bytes and 2 units (a surrogate pair).
struct Case {
  char const* text;
  std::size_t offset;
  Position utf16;
  Position utf8;
};

TEST(Positions, OffsetsGiveTheProtocolsPositionsAndBack) {
  Case const cases[] = {
      {"", 0, {0, 0}, {0, 0}},          {"abc", 3, {0, 3}, {0, 3}},
      {"é=1", 2, {0, 1}, {0, 2}},       {"x€y", 4, {0, 2}, {0, 4}},
      {"😀x", 4, {0, 2}, {0, 4}},        {"a😀b😀", 6, {0, 4}, {0, 6}},
      {"a\nb", 2, {1, 0}, {1, 0}},      {"a\r\nb", 3, {1, 0}, {1, 0}},
      {"a\rb", 2, {1, 0}, {1, 0}},      {"a\r\rb", 3, {2, 0}, {2, 0}},
      {"a\n\r\nb", 4, {2, 0}, {2, 0}},  {"é\n😀é\nz", 9, {1, 3}, {1, 6}},
      {"é\n😀é\nz", 10, {2, 0}, {2, 0}}, {"x\n", 2, {1, 0}, {1, 0}},
  };
  for (Case const& c : cases) {
    LineMap const lines(c.text);
    EXPECT_EQ(lines.ToPosition(c.offset, Encoding::kUtf16), c.utf16) << c.text;
    EXPECT_EQ(lines.ToPosition(c.offset, Encoding::kUtf8), c.utf8) << c.text;
    EXPECT_EQ(lines.ToOffset(c.utf16, Encoding::kUtf16), c.offset) << c.text;
    EXPECT_EQ(lines.ToOffset(c.utf8, Encoding::kUtf8), c.offset) << c.text;
  }
}

// What does not name a place exactly: positions past the end of a line or
// of the text, inside a character; offsets inside a character or a "\r\n"
// or past the end.
TEST(Positions, ClampedAsTheProtocolSays) {
  struct Clamp {
    char const* text;
    Position position;
    Encoding encoding;
    std::size_t offset;
  };
  Clamp const positions[] = {
      {"ab\ncd", {0, 9}, Encoding::kUtf16, 2},    // past the line: its end
      {"ab\r\ncd", {0, 3}, Encoding::kUtf16, 2},  // not into the line end
      {"ab\rcd", {0, 3}, Encoding::kUtf8, 2},
      {"ab\ncd", {1, 99}, Encoding::kUtf16, 5},  // the last line: the end of the text
      {"ab\ncd", {7, 0}, Encoding::kUtf16, 5},   // past the last line
      {"ab\n", {1, 4}, Encoding::kUtf16, 3},     // the empty last line
      {"😀x", {0, 1}, Encoding::kUtf16, 0},       // inside a surrogate pair
      {"€x", {0, 2}, Encoding::kUtf8, 0},        // inside a UTF-8 sequence
      {"€x", {0, 3}, Encoding::kUtf8, 3},
  };
  for (Clamp const& c : positions) {
    EXPECT_EQ(LineMap(c.text).ToOffset(c.position, c.encoding), c.offset)
        << c.text << " " << c.position.line << ":" << c.position.character;
  }
  struct Inside {
    char const* text;
    std::size_t offset;
    Position utf16;
  };
  Inside const offsets[] = {
      {"😀x", 2, {0, 0}},  // inside a character: its start
      {"a€", 2, {0, 1}},
      {"ab\r\ncd", 3, {0, 2}},  // between "\r" and "\n": the end of the line
      {"ab", 99, {0, 2}},       // past the end: the end
      {"\xff\xfe"
       "a",
       2,
       {0, 2}},  // stray bytes count one unit each
  };
  for (Inside const& c : offsets) {
    EXPECT_EQ(LineMap(c.text).ToPosition(c.offset, Encoding::kUtf16), c.utf16) << c.text;
  }
}

TEST(Positions, ChangesApplyFullAndIncremental) {
  struct Change {
    std::string text;
    std::optional<quon_lsp::Span> range;
    std::string replacement;
    Encoding encoding;
    std::string result;
  };
  Change const changes[] = {
      {"let x = 1;", std::nullopt, "print 2;", Encoding::kUtf16, "print 2;"},
      {"let x = 1;", quon_lsp::Span{{0, 8}, {0, 9}}, "42", Encoding::kUtf16, "let x = 42;"},
      {"a😀b", quon_lsp::Span{{0, 1}, {0, 3}}, "", Encoding::kUtf16, "ab"},
      {"a😀b", quon_lsp::Span{{0, 1}, {0, 5}}, "-", Encoding::kUtf8, "a-b"},
      {"one\r\ntwo\nthree", quon_lsp::Span{{0, 3}, {2, 0}}, " ", Encoding::kUtf16, "one three"},
      {"ab", quon_lsp::Span{{0, 2}, {0, 0}}, "", Encoding::kUtf16, ""},  // ends swapped
      {"ab", quon_lsp::Span{{5, 0}, {9, 9}}, "!", Encoding::kUtf16, "ab!"},
  };
  for (Change const& c : changes) {
    std::string text = c.text;
    quon_lsp::ApplyChange(text, c.range, c.replacement, c.encoding);
    EXPECT_EQ(text, c.result) << c.text;
  }
}

TEST(Positions, FileUrisAndPaths) {
  EXPECT_EQ(quon_lsp::PathOfUri("file:///tmp/a%20b/h%C3%A9.qn"), "/tmp/a b/hé.qn");
  EXPECT_EQ(quon_lsp::PathOfUri("FILE://localhost/x.qn"), "/x.qn");
  EXPECT_EQ(quon_lsp::UriOfPath("/tmp/a b/hé.qn"), "file:///tmp/a%20b/h%C3%A9.qn");
  for (char const* none : {"untitled:1", "file://host/x.qn", "file:///a%2", "file:///a%00b",
                           "http://x/y", "file:x.qn"}) {
    EXPECT_EQ(quon_lsp::PathOfUri(none), "") << none;
  }
}

}  // namespace
