// SPDX-License-Identifier: MIT
// What quon-run writes on the terminal for text that a program or a plug-in
// gave it: escapes instead of control bytes and invalid UTF-8, and a bounded
// window of a long source line with carets under the span.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "excerpt.h"
#include "report.h"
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

TEST(Locate, CountingOnFromAnEarlierPlaceFindsWhatCountingAfreshFinds) {
  // Multi-byte characters, an invalid byte, line breaks, a final line break.
  std::string const text =
      "ab\xC3\xA9\xE2\x82\xAC\xFF"
      "c\n\nx\xC3\xA9y\r\nlast\n";
  std::vector<quon_run::Place> fresh;
  for (std::size_t offset = 0; offset <= text.size() + 1; ++offset) {
    fresh.push_back(quon_run::Locate(text, offset));
  }
  EXPECT_EQ(fresh[4].line, 1u);
  EXPECT_EQ(fresh[4].column, 4u);  // after a, b and the two-byte character
  EXPECT_EQ(fresh[3].column, 4u);  // inside it: the character after it
  EXPECT_EQ(fresh[8].column, 6u);  // after the invalid byte, which counts one
  EXPECT_EQ(fresh[11].line, 3u);
  EXPECT_EQ(fresh[11].column, 1u);
  EXPECT_EQ(fresh[11].line_end, 16u);
  EXPECT_EQ(fresh.back().line, 4u);  // the end, after the final line break
  for (std::size_t from = 0; from < fresh.size(); ++from) {
    for (std::size_t offset = 0; offset < fresh.size(); ++offset) {
      quon_run::Place const on = quon_run::Locate(text, offset, fresh[from]);
      quon_run::Place const& want = fresh[offset];
      ASSERT_EQ(std::vector<std::size_t>({on.line, on.column, on.line_start, on.line_end}),
                std::vector<std::size_t>({want.line, want.column, want.line_start, want.line_end}))
          << "from " << from << " to " << offset;
    }
  }
}

}  // namespace
