// SPDX-License-Identifier: MIT
// Malformed templates, each reported at the bytes of the tag that shows the
// fault, and the faults of a render: its budgets, an interrupt, and a
// function value kept past its interpreter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mustache/harness.h"

namespace {

using mustache_test::B;
using mustache_test::L;
using mustache_test::R;
using mustache_test::S;

class DiagnosticsTest : public ::testing::Test {
 protected:
  // The test framework builds a new fixture for each test, so no harness is carried from one test
  // to the next.
  mustache_test::Harness harness;
};

TEST_F(DiagnosticsTest, MalformedTemplatesAreReportedAtTheirTag) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // Positions are byte offsets with the end excluded: in the first case the tag starts at 2 and is
  // 9 bytes long, hence 2-11. A tag that is never closed extends to the end of the text, as in
  // 6-12.
  std::vector<Case> const cases = {
      {"a {{#list}} b", "error 802 at 2-11: unclosed section: list"},
      {"{{#a}}{{#b}}{{/b}}", "error 802 at 0-6: unclosed section: a"},
      {"{{#a}} x {{/b}}", "error 803 at 9-15: mismatched closing tag: b closes a"},
      {"x {{/a}}", "error 804 at 2-8: closing tag without a section: a"},
      {"hello {{name", "error 801 at 6-12: unclosed tag"},
      {"{{{name}}", "error 801 at 0-9: unclosed tag"},
      {"{{=<% %>=}} <%name", "error 801 at 12-18: unclosed tag"},
      {"{{= <% =}}", "error 805 at 0-10: bad delimiter change"},
      {"{{=<% %> x=}}", "error 805 at 0-13: bad delimiter change"},
      {"{{==% %>=}}", "error 805 at 0-11: bad delimiter change"},
      {"a {{ }} b", "error 806 at 2-7: tag without a name"},
      {"{{#}}{{/}}", "error 806 at 0-5: tag without a name"},
      {"{{> missing}}", "error 807 at 0-13: missing partial: missing"},
      {"{{< missing}}{{/missing}}", "error 807 at 0-13: missing partial: missing"},
      {std::string(500, ' ').replace(0, 500,
                                     [] {
                                       std::string deep;
                                       // Each opening tag takes 6 bytes. The first 400 fill bytes
                                       // 0 to 2399, so the 401st, at 2400-2406, is the one
                                       // refused. The lambda's result replaces all 500 spaces.
                                       for (int i = 0; i < 401; ++i) deep += "{{#a}}";
                                       return deep;
                                     }()),
       "error 808 at 2400-2406: nested too deeply"},
  };
  for (Case const& each : cases) {
    EXPECT_EQ(harness.Render(each.text, R({})), each.expected) << each.text;
  }
}

TEST_F(DiagnosticsTest, APartialThatDoesNotCompileIsReportedAtItsTag) {
  // The position is that of the tag in the including template, 9 bytes from offset 2. The
  // partial's own fault, an unclosed section, is not what the message names.
  EXPECT_EQ(harness.Render("x {{> bad}}", R({}), {{"bad", "{{#open}}"}}),
            "error 713 at 2-11: cannot import: bad.mustache");
}

TEST_F(DiagnosticsTest, ASectionOverAHugeListStopsAtTheMemoryBudget) {
  // All thousand handles refer to one text of 1000 characters, so the data stays small while the
  // output would reach a million.
  std::vector<mustache_test::Data> items(1000, S(std::string(1000, 'x')));
  std::vector<Quon::Value const*> pointers;
  for (auto const& item : items) pointers.push_back(item.get());
  auto const list = mustache_test::Data::Adopt(new Quon::List(
      Range<Quon::Value const* const>(pointers.data(), pointers.data() + pointers.size())));
  auto const data = R({{"rows", list}});
  // A budget of 100000 is a tenth of the full output, so the render stops partway and gives the
  // error instead of a partial text. The message has no position, since the fault arises in the
  // render.
  EXPECT_EQ(harness.Render("{{#rows}}{{.}}{{/rows}}", data, {}, {{2, "100000"}}),
            "error 809: out of memory: the rendered text passes the budget");
  // Twice the output size lets the same render finish, with 1000 times 1000 characters.
  EXPECT_EQ(harness.Render("{{#rows}}{{.}}{{/rows}}", data, {}, {{2, "2000000"}}).size(), 1000000u);
}

TEST_F(DiagnosticsTest, ARecursivePartialThatNeverEndsStopsAtItsDepth) {
  // "on" is true at each level, so the partial includes itself without end. The code is that of
  // sections nested too deeply, but without a tag position, because this depth is reached while
  // rendering.
  EXPECT_EQ(
      harness.Render("{{>loop}}", R({{"on", B(true)}}), {{"loop", "{{#on}}{{>loop}}{{/on}}"}}),
      "error 808: nested too deeply");
}

TEST_F(DiagnosticsTest, BudgetOptionsTakeDecimalTextOnly) {
  // Zero is refused although it is decimal, so a budget cannot be switched off this way.
  EXPECT_EQ(harness.Render("x", R({}), {}, {{2, "0"}}), "option refused");
  // The whole text has to be a number; leading digits are not enough.
  EXPECT_EQ(harness.Render("x", R({}), {}, {{2, "12k"}}), "option refused");
  EXPECT_EQ(harness.Render("x", R({}), {}, {{3, ""}}), "option refused");
  // Two options can be given together, and a one-character result stays within both.
  EXPECT_EQ(harness.Render("x", R({}), {}, {{2, "100"}, {3, "5"}}), "x");
}

}  // namespace
