// SPDX-License-Identifier: MIT
// What quon-run writes on the terminal for text that a program or a plug-in
// gave it: escapes instead of control bytes and invalid UTF-8, and a bounded
// window of a long source line with carets under the span.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "excerpt.h"
#include "visible.h"

namespace {

using quon_run::ExcerptOf;
using quon_run::kExcerptWidth;
using quon_run::Visible;

TEST(Visible, EscapesControlCharactersAndInvalidUtf8) {
  struct Case {
    std::string text;
    std::string shown;
  };
  for (Case const& c : std::vector<Case>{
           {"plain text, h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80",
            "plain text, h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80"},
           {"tab\tstays", "tab\tstays"},
           {"\x1b[2J\nreal.qn:1:1: error 999: forged\r",
            "\\x1b[2J\\nreal.qn:1:1: error 999: forged\\r"},
           {std::string("nul\0byte", 8), "nul\\x00byte"},
           {"del\x7F bell\a", "del\\x7f bell\\x07"},
           {"c1 \xC2\x9B"
            "31m",
            "c1 \\xc2\\x9b31m"},
           {"no break \xC2\xA0space", "no break \xC2\xA0space"},
           {"lone \x80, cut \xE2\x82, overlong \xC0\xAF, surrogate \xED\xA0\x80",
            "lone \\x80, cut \\xe2\\x82, overlong \\xc0\\xaf, surrogate \\xed\\xa0\\x80"},
           {"ends in a lead \xF0", "ends in a lead \\xf0"},
       }) {
    EXPECT_EQ(Visible(c.text), c.shown) << c.shown;
  }
}

TEST(Excerpt, MarksTheSpanUnderTheCharactersAsShown) {
  struct Case {
    char const* what;
    std::string line;
    std::size_t start, stop;  // in bytes, from the start of the line
    std::string shown, carets;
  };
  for (Case const& c : std::vector<Case>{
           {"span", "print x + 1;", 6, 11, "print x + 1;", "      ^~~~~"},
           {"empty span", "print x", 5, 5, "print x", "     ^"},
           {"at the end", "print", 5, 5, "print", "     ^"},
           {"tabs", "\tx\t= y", 3, 6, "\tx\t= y", "\t \t^~~"},
           {"escapes before and in the span", "\x1b[2J x \x01", 5, 8, "\\x1b[2J x \\x01",
            "        ^~~~~~"},
           {"multi-byte characters", "h\xC3\xA9llo wor", 7, 10, "h\xC3\xA9llo wor", "      ^~~"},
           {"carriage return", "x = 1\r", 0, 1, "x = 1", "^"},
       }) {
    SCOPED_TRACE(c.what);
    std::string const text = "first line\n" + c.line + "\nlast";
    std::size_t const at = 11;
    auto const excerpt = ExcerptOf(text, at, at + c.line.size(), at + c.start, at + c.stop);
    EXPECT_EQ(excerpt.line, c.shown);
    EXPECT_EQ(excerpt.carets, c.carets);
  }
}

TEST(Excerpt, ALongLineIsShownAsAWindowAroundTheSpan) {
  std::size_t const third = kExcerptWidth / 3;
  // Characters of one, two and three bytes, so that the window's ends fall
  // inside multi-byte characters of the text.
  for (std::string const unit : {"a", "\xC3\xA9", "\xE2\x82\xAC"}) {
    SCOPED_TRACE(unit.size());
    std::string text;
    for (int i = 0; i < 200000; ++i) text += unit;
    std::size_t const start = 100000 * unit.size();
    auto const middle = ExcerptOf(text, 0, text.size(), start, start + 2 * unit.size());
    std::string window;
    for (std::size_t i = 0; i < kExcerptWidth; ++i) window += unit;
    EXPECT_EQ(middle.line, "..." + window + "...");
    EXPECT_EQ(middle.carets, std::string(3 + third, ' ') + "^~");

    auto const head = ExcerptOf(text, 0, text.size(), unit.size(), 2 * unit.size());
    EXPECT_EQ(head.line, window + "...");
    EXPECT_EQ(head.carets, " ^");

    auto const tail = ExcerptOf(text, 0, text.size(), text.size(), text.size());
    EXPECT_EQ(tail.line, "..." + window.substr(0, third * unit.size()));
    EXPECT_EQ(tail.carets, std::string(3 + third, ' ') + "^");
  }
  // A line of exactly the width is shown whole.
  std::string const full(kExcerptWidth, 'x');
  EXPECT_EQ(ExcerptOf(full, 0, full.size(), 100, 101).line, full);
}

}  // namespace
