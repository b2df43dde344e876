// SPDX-License-Identifier: MIT
// Qn keeps a module's top-level code packed, in pieces that it unpacks one
// at a time right before each runs. A fault in any piece, at its first
// statement or its last, in a function it calls, or in a piece whose spans
// are too long for its instructions, is reported where it happened, with
// the calls that led to it; and the code of a long module stays a few
// bytes a statement.
#include <sstream>
#include <string>
#include <vector>

#include "record.h"

namespace {

using qn_test::Case;

class TopLevelCodeTest : public qn_test::TableTest {};

// `line` `count` times.
std::string Lines(std::string const& line, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += line;
  return text;
}

// A piece holds the code of some 450 statements like `print 1, 1, 1, 1,
// 1, 1, 1, 1;` (nine instructions each).
TEST_F(TopLevelCodeTest, AFaultInAnyPieceIsReportedWhereItHappened) {
  std::string const ones = "print 1, 1, 1, 1, 1, 1, 1, 1;\n";
  std::string const printed = "1 1 1 1 1 1 1 1\n";
  std::string const wide(70000, ' ');
  std::vector<Case> const cases = {
      // In a function called from the first statement of the second piece.
      {"fn inner(i) = [1, 2][i];\nfn outer(i) = inner(i) + 1;\n" + Lines(ones, 456) +
           "print outer(7);\nprint 2;\n",
       Lines(printed, 456) + "1:15: error 510: index 7 is out of range for a list of 2 items\n"
                             "2:15: note: called from here\n459:7: note: called from here\n"},
      // At the last statement of the first piece.
      {"let l = [1, 2];\n" + Lines(ones, 455) + "print l[9];\nprint 3;\n",
       Lines(printed, 455) + "457:7: error 510: index 9 is out of range for a list of 2 items\n"},
      // In a statement longer than a piece's spans can say, and in a
      // function called after one.
      {"let l = [1, 2];\nprint 1;\nprint [2," + wide + "l[3]];\nprint 2;\n",
       "1\n3:70010: error 510: index 3 is out of range for a list of 2 items\n"},
      {"let l = [1, 2];\nprint 1;\nprint [l[1]," + wide +
           "1];\nfn f(x) = l[x];\nprint f(1), f(2);\n",
       "1\n[2, 1]\n4:11: error 510: index 2 is out of range for a list of 2 items\n"
       "5:13: note: called from here\n"},
  };
  Expect(cases);
}

// Statements of the kind a generated program is made of, `print` of a
// constant, are held in a few bytes each once compiled: the module's code
// and constants take less than 10 bytes a statement of the interpreter's
// account (held whole, its instructions alone would take 24 a statement).
TEST_F(TopLevelCodeTest, TopLevelCodeStaysSmall) {
  constexpr int kStatements = 8000;
  std::string text;
  for (int i = 0; i < kStatements; ++i) {
    text += "print " + std::to_string(i) + " % 97 + " + std::to_string(i % 13) + " * 2;\n";
  }
  auto const interpreter = Quon::Adopt(library_->NewInterpreter());
  std::size_t const before = Held(*interpreter);
  auto const module = Quon::Adopt(new Quon::Module("main", ""));
  module->SetText(text);
  ASSERT_TRUE(interpreter->Compile(*module));
  EXPECT_LE(Held(*interpreter) - before, std::size_t{10} * kStatements) << "bytes";
}

}  // namespace
