// SPDX-License-Identifier: MIT
// Qn compiles a module one top-level statement at a time, after a skim of
// its top-level names, and lets each statement's tree go once it is
// compiled. These programs go wrong if a statement sees less of the module
// than the whole tree shows, or if the skim is misled by what only looks
// like a definition.
#include <sstream>
#include <string>
#include <vector>

#include "record.h"

namespace {

using qn_test::Case;

class StreamingTest : public qn_test::TableTest {};

TEST_F(StreamingTest, StatementsSeeTheWholeModule) {
  std::vector<Case> const cases = {
      // Calls of functions further down, mutual recursion, a function that
      // uses a `let` further down.
      {"print twice(half(8));\nfn twice(x) = 2 * x;\nfn half(x) = x / 2;\n"
       "fn even(n) = if n == 0 then true else odd(n - 1);\n"
       "fn odd(n) = if n == 0 then false else even(n - 1);\n"
       "fn area(r) = pi * r * r;\nlet pi = 3;\nprint even(10), odd(7), area(2);\n",
       "8\ntrue true 12\n"},
      // Definitions, semicolons and brackets inside comments and strings.
      {"# let x = 1; fn g() = 2; {\nlet s = \"let t = 1; fn h(a, b) = { 2 \\\" ;\";\n"
       "print s, { let u = \"};\"; u }, f(1);\nfn f(x) = x + 1; # }\n",
       "let t = 1; fn h(a, b) = { 2 \" ; }; 2\n"},
      // Top-level blocks of growing depth between statements without any.
      {"print 1 + 2 * 3;\nprint { let a = 1; let b = { let c = a + 1; c * 10 }; a + b };\n"
       "let x = { let p = 5; p * p };\nprint x, { let q = x; { let r = q + 1; r } }, 7 - 2;\n",
       "7\n21\n25 26 5\n"},
      // A `let` further down has no value when a function that uses it runs.
      {"fn g() = later + 1;\nprint g();\nlet later = 1;\n",
       "1:10: error 504: 'later' has no value yet\n2:7: note: called from here\n"},
      // The same name twice, once as a function: the first definition is the one.
      {"fn f() = 1;\nlet f = 2;\n", "2:5: error 301: 'f' is already defined in this module\n"},
  };
  Expect(cases);
}

// Compiled whole, every top-level statement has the locals of the module's
// largest top-level block below its temporaries: a statement that needs many
// is refused even when that block only comes later.
TEST_F(StreamingTest, ALaterBlockCountsAgainstEarlierStatements) {
  std::string program = "print 0";
  for (int i = 1; i < 2000; ++i) program += ", 0";
  program += ";\nprint {";
  for (int i = 0; i < 64000; ++i) program += " let a" + std::to_string(i) + " = 0;";
  program += " a0 };\n";
  EXPECT_EQ(
      "1:1: error 12: this needs more than 65535 registers at once; split it into smaller "
      "functions\n",
      Record(program));
}

// The most that a module's syntax trees held while it compiled.
std::size_t TreePeak(Quon::Library& library, std::string const& text) {
  constexpr unsigned kTreePeakOption = 4;
  auto const interpreter = Quon::Adopt(library.NewInterpreter());
  auto const module = Quon::Adopt(new Quon::Module("main", ""));
  module->SetText(text);
  interpreter->Compile(*module);
  std::ostringstream value;
  EXPECT_TRUE(interpreter->GetOption(kTreePeakOption, value));
  return std::stoul(value.str());
}

// The skim finds where each statement ends however its strings, escapes,
// comments and brackets fall: after the heads below come statements that
// call a function defined at the very end, and the module is still compiled
// one statement at a time (a skim that lost count would have it compiled
// whole, which holds every statement's tree at once).
TEST_F(StreamingTest, TheSkimFindsEveryStatementsEnd) {
  struct Head {
    char const* text;
    char const* record;  // the head's own output
  };
  Head const heads[] = {
      {"let a = \"; } ) \\\" ; { (\";\nprint a;\n", "; } ) \" ; { (\n"},
      {"let b = \"\\\\\"; print b, \"}\";\n", "\\ }\n"},
      {"let c = \"# ;\"; # } \" ; ) { (\nprint c;\n", "# ;\n"},
      {"print \"\\u{7D}\\x3B\\t;\", (\"(\"), {\"{\"};\n", "};\t; ( {\n"},
      {"print {\n  let d = { (1) };  # ; }\n  d };\r\nprint \"\\\";\" ;\r\n", "1\n\";\n"},
      {"#\n# \xC3\xA9 ;\nprint \"\xC3\xA9;\";\n", "\xC3\xA9;\n"},
  };
  std::string program;
  std::string record;
  for (Head const& head : heads) {
    program += head.text;
    record += head.record;
  }
  for (int i = 0; i < 150; ++i) {
    std::string const n = std::to_string(i);
    program += "let v" + n + " = f(" + n + ") + f(1) * f(2) - f(3) % f(4);\n";
  }
  program += "fn f(x) = x + 1;\nprint v149;\n";
  // Compiled whole, the trees of this module hold some 250 KiB.
  EXPECT_LE(TreePeak(*library_, program), 64ul << 10) << "bytes";
  EXPECT_EQ(record + "152\n", Record(program));
}

// A module of 4,000 statements is compiled one statement at a time: its
// syntax trees never hold more than a statement's beside the root, far less
// than the whole tree. The same module with a syntax error at its end is
// compiled whole, and the figure shows it.
TEST_F(StreamingTest, AStreamedModuleHoldsOneStatementsTreeAtATime) {
  std::string program = "fn f(a, b) = if a < b then a * 2 + b else { let c = a - b; c * c };\n";
  for (int i = 0; i < 4000; ++i) {
    std::string const n = std::to_string(i);
    program += "let v" + n + " = f(" + n + ", " + n + " % 7) + len(str(" + n + " * 3)) - 1;\n";
  }
  program += "print v3999;\n";
  EXPECT_LE(TreePeak(*library_, program), 64ul << 10) << "bytes";
  EXPECT_GE(TreePeak(*library_, program + "print (;\n"), 1ul << 20) << "bytes";
  EXPECT_EQ("15976013\n", Record(program));
}

}  // namespace
