// SPDX-License-Identifier: MIT
// How Qn runs its compiled code, as tables of program and expected record
// (see record.h): the trace of calls that a run-time fault carries, the
// limit on the depth of calls, the limit on the registers of a frame, and
// dumps that are the same in every run.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "record.h"

namespace {

namespace fs = std::filesystem;

using qn_test::Case;

class MachineTest : public qn_test::TableTest {};

TEST_F(MachineTest, AFaultCarriesTheCallsThatLedToIt) {
  Expect({
      // Innermost first, each at its call site.
      {"fn inner(x) = x / 0;\nfn outer(x) = inner(x) + 1;\nprint outer(1);\n",
       "1:15: error 500: division by zero\n2:15: note: called from here\n"
       "3:7: note: called from here\n"},
      // Calls from one place in a row are told once, with their number.
      {"fn down(n) = if n == 0 then 1 / 0 else 0 + down(n - 1);\nprint down(5);\n",
       "1:29: error 500: division by zero\n1:44: note: called from here (5 times in a row)\n"
       "2:7: note: called from here\n"},
      // A long trace keeps its two ends.
      {"fn f(n) = if n == 0 then 1 / 0 else 0 + g(n - 1);\nfn g(n) = 0 + f(n);\nprint f(10);\n",
       "1:26: error 500: division by zero\n"
       "2:15: note: called from here\n1:41: note: called from here\n"
       "2:15: note: called from here\n1:41: note: called from here\n"
       "2:15: note: called from here\n1:41: note: called from here\n"
       "2:15: note: called from here\n1:41: note: called from here\n"
       "-: note: ... 9 more calls ...\n"
       "1:41: note: called from here\n2:15: note: called from here\n"
       "1:41: note: called from here\n3:7: note: called from here\n"},
      // Calls in tail position leave no frames, but the trace tells them:
      // the latest two runs of them from one place each, as before, and how
      // many came before those.
      {"fn down(n) = if n == 0 then 1 / 0 else down(n - 1);\nprint down(5);\n",
       "1:29: error 500: division by zero\n1:40: note: called from here (5 times in a row)\n"
       "2:7: note: called from here\n"},
      {"fn f(n) = if n == 0 then 1 / 0 else g(n - 1);\nfn g(n) = f(n);\n"
       "fn h(n) = 1 + f(n);\nprint h(10);\n",
       "1:26: error 500: division by zero\n2:11: note: called from here\n"
       "1:37: note: called from here\n-: note: ... 18 more calls ...\n3:15: note: called from "
       "here\n"
       "4:7: note: called from here\n"},
      {"fn f(n, k) = if n == 0 then k(0) else f(n - 1, k);\n"
       "fn g(x) = { let r = f(3, fn (y) => 1 / y); r };\nprint g(1);\n",
       "2:36: error 500: division by zero\n1:29: note: called from here\n"
       "1:39: note: called from here (3 times in a row)\n2:21: note: called from here\n"
       "3:7: note: called from here\n"},
      // A fault outside any function has no trace.
      {"let x = 1;\nprint x / 0;\n", "2:7: error 500: division by zero\n"},
      // What ran before the fault has printed.
      {"fn f(x) = { print x; -x };\nprint f(1), f(\"a\");\n",
       "1\na\n1:22: error 502: '-' needs a number, not str\n2:13: note: called from here\n"},
  });
}

// Calls in tail position reuse their caller's frame: under a budget of
// 1 MiB, which 50,000 nested calls would pass, loops of that many steps
// run in the stack they started with, self-recursive and mutual, through
// named and anonymous functions, and through a block's result.
TEST_F(MachineTest, TailCallsRunInConstantSpace) {
  memory_budget_ = "1048576";
  Expect({
      {"fn loop(n, acc) = if n == 0 then acc else loop(n - 1, acc + 1);\n"
       "print loop(50000, 0);\n",
       "50000\n"},
      {"fn even(n) = if n == 0 then true else odd(n - 1);\n"
       "fn odd(n) = if n == 0 then false else { let m = n - 1; even(m) };\n"
       "print even(50001);\n",
       "false\n"},
      {"let count = fn (n, s) => if n == 0 then len(s) else count(n - 1, s + \"\");\n"
       "print count(50000, \"ab\");\n",
       "2\n"},
      {"fn f(n, k) = if n == 0 then k(n) else f(n - 1, fn (m) => m + n);\nprint f(50000, str);\n",
       "1\n"},
      // A builtin in tail position returns its result as it is.
      {"fn f(n) = if n == 0 then str(n) else f(n - 1);\nprint f(50000) + \"!\";\n", "0!\n"},
  });
  // The same loop with a call not in tail position passes the budget, so
  // the budget tells: the stack does not grow.
  std::string const nested = Record(
      "fn loop(n, acc) = if n == 0 then acc else { let r = loop(n - 1, acc + 1); r };\n"
      "print loop(50000, 0);\n");
  EXPECT_EQ(0u, nested.find("1:53: error 10: out of memory: the run would hold more than its "
                            "budget of 1 MiB\n1:53: note: called from here ("))
      << nested;
}

TEST_F(MachineTest, ATraceCrossesModules) {
  fs::path folder = fs::temp_directory_path() / ("qn-machine-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  std::ofstream(folder / "lib.qn") << "export fn bad(x) = x / 0;\n";
  std::string record = Record("import \"lib.qn\";\nprint bad(1);\n", (folder / "main.qn").string());
  fs::remove_all(folder);
  EXPECT_EQ("lib 1:20: error 500: division by zero\n2:7: note: called from here\n", record);
}

TEST_F(MachineTest, CallsNestAMillionDeep) {
  char const* depth = "fn d(n) = if n == 0 then 0 else 1 + d(n - 1);\n";
  Expect({
      // The top-level call and 999,999 more: the limit exactly.
      {std::string(depth) + "print d(999999);\n", "999999\n"},
      {std::string(depth) + "print d(1000000);\n",
       "1:37: error 501: recursion is too deep\n"
       "1:37: note: called from here (999999 times in a row)\n2:7: note: called from here\n"},
  });
}

TEST_F(MachineTest, AFrameHasAtMost65535Registers) {
  std::string program = "fn big() = {";
  for (int i = 0; i < 70000; ++i) program += " let a" + std::to_string(i) + " = 0;";
  program += " a0 };\nprint 1;\n";
  EXPECT_EQ(
      "1:1: error 12: this needs more than 65535 registers at once; split it into smaller "
      "functions\n",
      Record(program));
}

// The limit exactly: a frame of 65,535 registers compiles and runs; one more
// is error 12 at the function or statement that needs it, in a function and
// at the top level (one temporary per printed value).
TEST_F(MachineTest, TheRegisterLimitIsExact) {
  auto list = [](int count, char const* separator) {
    std::string text = "0";
    for (int i = 1; i < count; ++i) text += std::string(separator) + "0";
    return text;
  };
  auto function = [&](int count) {
    return "fn big() = { print " + list(count, ", ") + "; 1 };\nprint 2;\nprint big();\n";
  };
  auto top = [&](int count) { return "print 2;\nprint " + list(count, ", ") + ";\n"; };
  std::string const refused =
      "error 12: this needs more than 65535 registers at once; split it into smaller functions\n";
  Expect({
      {function(65535), "2\n" + list(65535, " ") + "\n1\n"},
      {function(65536), "1:1: " + refused},
      {top(65535), "2\n" + list(65535, " ") + "\n"},
      {top(65536), "2:1: " + refused},
  });
}

TEST_F(MachineTest, DumpsAreTheSameInEveryRun) {
  auto dump = [this] {
    auto const interpreter = Quon::Adopt(library_->NewInterpreter());
    auto const module = Quon::Adopt(new Quon::Module("stable", ""));
    module->SetText(
        "export fn twice(x) = 2 * x;\nexport let n = twice(21);\nexport let s = \"a\" + n;\n"
        "export let f = twice;\n");
    std::ostringstream out;
    if (interpreter->Compile(*module) && interpreter->Execute(*module)) {
      out << *module << '\n' << Quon::imbue(interpreter.get()) << *module << Quon::imbue(nullptr);
    }
    return out.str();
  };
  std::string first = dump();
  std::string second = dump();
  EXPECT_NE("", first);
  EXPECT_EQ(first, second);
  EXPECT_EQ(std::string::npos, first.find("0x")) << first;
}

}  // namespace
