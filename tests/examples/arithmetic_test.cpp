// SPDX-License-Identifier: MIT
// Qn's numbers as the machine computes them: `%` is C's fmod for every pair
// of operands, comparisons follow IEEE rules whatever their form, and
// `floor` and `sqrt` called by name give the builtins' results and faults,
// also when the name means something else; operands made of number
// literals alone, computed before the run, give what the run gives.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "record.h"

namespace {

// A number as `print` writes it (docs/qn.md, Values).
std::string Printed(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buffer[64];
  if (value == std::trunc(value) && std::fabs(value) <= 9007199254740992.0) {
    if (value == 0 && std::signbit(value)) return "-0";
    auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(value)).ptr;
    return std::string(buffer, end);
  }
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

// A Qn expression whose value is `value` exactly.
std::string Expression(double value) {
  if (std::isnan(value)) return "sqrt(-1)";
  if (std::isinf(value)) return value < 0 ? "(-1e308 * 10)" : "(1e308 * 10)";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17g", std::fabs(value));
  return std::signbit(value) ? "(-" + std::string(buffer) + ")" : std::string(buffer);
}

using MachineArithmetic = qn_test::TableTest;

TEST_F(MachineArithmetic, RemainderIsFmodForEveryOperand) {
  double const inf = std::numeric_limits<double>::infinity();
  double const nan = std::numeric_limits<double>::quiet_NaN();
  double const big = 9007199254740992.0;  // 2^53
  std::vector<double> const lefts = {
      0.0,  -0.0,    1.0,          -1.0,         7.0,           -7.0,           6.0,        -6.0,
      5.5,  -5.5,    0.1,          1e300,        -1e300,        big - 1,        -(big - 1), big,
      -big, big + 2, 4294967295.0, 4294967296.0, -4294967297.0, 123456789012.0, inf,        -inf,
      nan};
  std::vector<double> const rights = {1.0,     -1.0,  2.0,   -2.0,   3.0,          -3.0,
                                      0.5,     -0.25, 7.0,   1e-300, 4294967296.0, -4294967295.0,
                                      big - 1, big,   1e300, inf,    -inf,         nan};
  // Through a function, so that both operands are registers; with the
  // right one written as a literal where it can be, both literals (computed
  // before the run) and the left one a register (a constant operand).
  std::string program = "fn rem(a, b) = a % b;\n";
  for (std::size_t j = 0; j < rights.size(); ++j) {
    if (std::isfinite(rights[j]) && !std::signbit(rights[j])) {
      program += "fn by" + std::to_string(j) + "(a) = a % " + Expression(rights[j]) + ";\n";
    }
  }
  std::string expected;
  for (double x : lefts) {
    for (std::size_t j = 0; j < rights.size(); ++j) {
      double const y = rights[j];
      std::string const wanted = Printed(std::fmod(x, y));
      program += "print rem(" + Expression(x) + ", " + Expression(y) + ")";
      expected += wanted;
      if (std::isfinite(y) && !std::signbit(y)) {
        program += ", " + Expression(x) + " % " + Expression(y);
        program += ", by" + std::to_string(j) + "(" + Expression(x) + ")";
        expected += " " + wanted + " " + wanted;
      }
      program += ";\n";
      expected += "\n";
    }
  }
  EXPECT_EQ(expected, Record(program));
}

TEST_F(MachineArithmetic, RemainderByZeroIsAFault) {
  EXPECT_EQ("1:16: error 500: remainder of a division by zero\n2:7: note: called from here\n",
            Record("fn rem(a, b) = a % b;\nprint rem(5, -0);\n"));
}

TEST_F(MachineArithmetic, ComparisonsOfRegistersAndConstants) {
  // Each comparison of two registers, of a register and a constant, as a
  // value and as a condition, with nan, -0 and strings among the operands.
  std::string const program =
      "fn when(a, b) = (if a < b then \"<\" else \".\") + (if a <= b then \"<=\" else \".\") +\n"
      "  (if a > b then \">\" else \".\") + (if a >= b then \">=\" else \".\") +\n"
      "  (if a == b then \"==\" else \".\") + (if a != b then \"!=\" else \".\");\n"
      "fn low(a) = (if a < 2 then \"<\" else \".\") + (if a <= 2 then \"<=\" else \".\") +\n"
      "  (if a > 2 then \">\" else \".\") + (if a >= 2 then \">=\" else \".\") +\n"
      "  (if a == 2 then \"==\" else \".\") + (if a != 2 then \"!=\" else \".\");\n"
      "fn values(a) = str(a < 2) + str(a <= 2) + str(a > 2) + str(a >= 2);\n"
      "let nan = sqrt(-1);\n"
      "print when(1, 2), when(2, 1), when(2, 2), when(0, -0), when(nan, 1), when(nan, nan);\n"
      "print when(\"a\", \"b\"), when(\"b\", \"a\"), when(\"a\", \"a\");\n"
      "print low(1), low(2), low(3), low(nan);\n"
      "print values(1), values(2), values(nan);\n"
      "print when(1, true);\n";
  EXPECT_EQ(
      "<<=...!= ..>>=.!= .<=.>===. .<=.>===. .....!= .....!=\n"
      "<<=...!= ..>>=.!= .<=.>===.\n"
      "<<=...!= .<=.>===. ..>>=.!= .....!=\n"
      "truetruefalsefalse falsetruefalsetrue falsefalsefalsefalse\n"
      "1:21: error 502: '<' compares two numbers or two strings, not num and bool\n"
      "13:7: note: called from here\n",
      Record(program));
}

TEST_F(MachineArithmetic, FloorAndSqrtByName) {
  Expect({
      {"print floor(-1.5), floor(2), floor(-0), floor(1e300), sqrt(2), sqrt(-0), sqrt(-1);\n"
       "fn f(x) = floor(x) + sqrt(x);\nprint f(2.25), f(16);\n",
       "-2 2 -0 1e+300 1.4142135623730951 -0 nan\n3.5 20\n"},
      // A wrong argument found while running: the builtin's own fault.
      {"fn f(x) = floor(x);\nprint f(\"a\");\n",
       "1:11: error 502: 'floor' needs a number, not str\n2:7: note: called from here\n"},
      {"fn f(x) = sqrt(x);\nprint f(true);\n",
       "1:11: error 502: 'sqrt' needs a number, not bool\n2:7: note: called from here\n"},
      // A module's own name hides the builtin.
      {"fn floor(x) = \"mine\";\nfn sqrt(x) = x + 1;\nprint floor(2.5), sqrt(3);\n", "mine 4\n"},
      {"print { let sqrt = floor; sqrt(2.5) }, sqrt(4);\n", "2 2\n"},
      // The builtins as values go on working.
      {"fn twice(f, x) = f(f(x));\nprint twice(sqrt, 16), twice(floor, 2.5);\n", "2 2\n"},
  });
}

TEST_F(MachineArithmetic, ConstantOperandsGiveWhatTheRunGives) {
  // Each expression written with its numbers as literals (computed while
  // compiling) and as arguments of a function (computed while running).
  std::vector<std::string> const expressions = {
      "{1} + {2} * {3}",
      "-{0}",
      "{0} * -{1}",
      "-({2} - {3})",
      "{7} % -{3}",
      "-{7} % {3}",
      "{5.5} % {2}",
      "-{4} % {2}",
      "{1e300} % {7}",
      "{1e308} * {10}",
      "-{1e308} * {10} - {1}",
      "{0.1} + {0.2}",
      "{1} / {3}",
      "{2} - {2}",
      "({1} + {2}) * ({3} - {4}) / {7} % {5}",
      "{9007199254740993} % {2}",
  };
  std::string program = "fn id(x) = x;\n";
  for (std::string const& expression : expressions) {
    std::string folded;
    std::string running;
    for (char c : expression) {
      if (c == '{') {
        running += "id(";
      } else if (c == '}') {
        running += ")";
      } else {
        folded += c;
        running += c;
      }
    }
    program += "print str(" + folded + ") + \" \" + str(" + running + ");\n";
  }
  std::string const record = Record(program);
  // Every line holds the same text twice.
  std::size_t lines = 0;
  for (std::size_t at = 0; at < record.size(); ++lines) {
    std::size_t end = record.find('\n', at);
    std::string const line = record.substr(at, end - at);
    std::size_t const space = line.find(' ');
    EXPECT_EQ(line.substr(0, space), line.substr(space + 1)) << expressions[lines];
    at = end + 1;
  }
  EXPECT_EQ(expressions.size(), lines) << record;
}

TEST_F(MachineArithmetic, AConstantDivisionByZeroStaysAFaultOfTheRun) {
  EXPECT_EQ("1\n2:7: error 500: remainder of a division by zero\n",
            Record("print 1;\nprint 1 % (0 * 5);\nprint 2;\n"));
  EXPECT_EQ("1:11: error 500: division by zero\n2:7: note: called from here\n",
            Record("fn f(x) = x / (1 - 1);\nprint f(1) + 2 * 3;\n"));
}

// The names are looked up when the run starts: a host that binds them anew
// after the compilation has its values called, though the compiler saw the
// builtins there.
TEST_F(MachineArithmetic, FloorAndSqrtReboundAfterTheCompilation) {
  auto const interpreter = Quon::Adopt(library_->NewInterpreter());
  auto environment = Quon::Adopt(new Quon::DefaultEnvironment(*interpreter->GetEnvironment()));
  ASSERT_TRUE(interpreter->SetEnvironment(environment.get()));
  Quon::Signature const sqrt_name("sqrt", "fn(1)", "core");
  Quon::Signature const floor_name("floor", "fn(1)", "core");
  Quon::Signature const str_name("str", "fn(1)", "core");
  Quon::Value const* floor = nullptr;
  Quon::Value const* str = nullptr;
  ASSERT_TRUE(environment->GetValue(floor_name, floor));
  ASSERT_TRUE(environment->GetValue(str_name, str));
  auto run = [&](char const* text, Quon::Value const* for_sqrt, Quon::Value const* for_floor) {
    auto const module = Quon::Adopt(new Quon::Module("main", ""));
    module->SetText(text);
    std::ostringstream out;
    if (!interpreter->Compile(*module)) return std::string("not compiled");
    auto const kept = Quon::Share(floor);
    EXPECT_TRUE(environment->SetValue(sqrt_name, for_sqrt));
    EXPECT_TRUE(environment->SetValue(floor_name, for_floor));
    std::streambuf* saved = std::cout.rdbuf(out.rdbuf());
    interpreter->Execute(*module);
    std::cout.rdbuf(saved);
    for (Quon::Error const& error : module->GetErrors()) out << qn_test::Message(error) << "\n";
    EXPECT_TRUE(environment->SetValue(floor_name, kept.get()));
    return out.str();
  };
  auto const sqrt_value = [&] {
    Quon::Value const* value = nullptr;
    environment->GetValue(sqrt_name, value);
    return Quon::Share(value);
  }();
  EXPECT_EQ("2 2.5\n", run("print sqrt(2.25), floor(2.5);\n", floor, str));
  EXPECT_EQ("1.5\n'floor' is a nothing, not a function\n",
            run("print sqrt(2.25);\nprint floor(2.5);\n", sqrt_value.get(), nullptr));
}

}  // namespace
