// SPDX-License-Identifier: MIT
// What Qn programs mean, as tables of program and expected record (see
// record.h). Any change in how the language evaluates, compares, parses or
// imports shows up here as a changed record.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "record.h"

namespace {

namespace fs = std::filesystem;

using qn_test::Case;

// A module's files for an import case: the first is compiled and run.
struct File {
  // Path of the file below the folder of its case. It may name a subfolder, as "a/x.qn" does,
  // which `Expect` creates before writing.
  char const* name;
  char const* text;
};

// The title is also the name of the folder the case is written to, so it has to be a usable file
// name and differ from the other titles of the same test, or the files of two cases would mix.
struct ImportCase {
  char const* title;
  // Must not be empty: `Expect` takes the front one as the program to run, and the rest are there
  // only to be imported.
  std::vector<File> files;
  char const* record;
};

class SemanticsTest : public qn_test::TableTest {};

// Operands are chosen so that a wrong grouping gives another answer: 1 - 2 - 3 is -4 from the left
// but 2 from the right, and 100 / 10 / 5 is 2 from the left but 50 from the right. In the same way
// "a" + 1 + 2 joins twice to a12, while 1 + 2 + "a" adds first and gives 3a.
TEST_F(SemanticsTest, OperatorsAssociateAndBindAsTheGrammarSays) {
  Expect({
      {"print 1 - 2 - 3;", "-4\n"},
      {"print 100 / 10 / 5;", "2\n"},
      {"print 7 % 4 % 2;", "1\n"},
      {"print 2 * 3 % 4;", "2\n"},
      {"print 12 / 2 * 3;", "18\n"},
      {"print \"a\" + 1 + 2, 1 + 2 + \"a\";", "a12 3a\n"},
      {"print 1 + 2 * 3, 10 - 2 * 3, 1 + 6 / 2, 1 + 7 % 4;", "7 4 4 4\n"},
      {"print (1 + 2) * 3, 2 * (3 - 1);", "9 4\n"},
      {"print -1 + 2, - - 3, 2 - -3, -2 * -3;", "1 3 5 6\n"},
      {"print -\"s\" * 2;", "1:7: error 400: '-' needs a number, not str\n"},
      {"print 1 + 2 == 3, 2 * 3 < 7, 1 < 2 == true;",
       "1:36: error 200: comparisons do not chain: join them with 'and'\n"},
      {"print 1 + 1 <= 2, 3 > 1 * 2, 1 != 2 and 2 >= 1 or false, -2 < -1, 4 - 1 >= 3;",
       "true true true true true\n"},
      {"print 1 == 1 == true;",
       "1:14: error 200: comparisons do not chain: join them with 'and'\n"},
      {"print not true and false, not false or true;", "false true\n"},
      {"print not 1 == 2, not not true;", "true true\n"},
      {"print true or false and false, false and true or true;", "true true\n"},
      {"print false or false or true, true and true and false;", "true false\n"},
      {"print if true then 1 else 2 + 3, 1 + if false then 1 else 2;", "1 3\n"},
      {"fn f(x) = x * 10; print -f(2) + 1;", "-19\n"},
  });
}

// The helper `p` prints its argument and then returns it, so the printed lines show the order of
// evaluation. `print p(1), p(2)` gives 1, 2 and then "1 2", because a `print` works out all its
// values before it writes its own line. A division by zero on the right of `and` or `or` shows
// whether that side was reached.
TEST_F(SemanticsTest, OperandsAreEvaluatedLeftToRightAndLogicShortCircuits) {
  Expect({
      {"fn p(x) = { print x; x }; print p(1) - p(2);", "1\n2\n-1\n"},
      {"fn p(x) = { print x; x }; fn g(a, b) = a - b; print g(p(1), p(2));", "1\n2\n-1\n"},
      {"fn p(x) = { print x; x }; print p(1), p(2);", "1\n2\n1 2\n"},
      {"print false and 1 / 0 == 1, true or 1 / 0 == 1;", "false true\n"},
      {"fn p(x) = { print x; x }; fn two(a, b) = a; fn k(f) = f(p(1)); print k(two);",
       "1:55: error 503: 'f' is 'two', which takes 2 arguments, not 1\n"
       "1:70: note: called from here\n"},
      {"print true and 1 / 0 == 1;", "1:16: error 500: division by zero\n"},
  });
}

// `sqrt(-1)` gives NaN, for which every comparison but `!=` is false, even with itself. So `n >=
// 1` may not be computed as the negation of `n < 1`: both are false here.
TEST_F(SemanticsTest, EveryComparisonOnNumbers) {
  Expect({
      {"print 1 < 2, 2 < 1, 1 < 1;", "true false false\n"},
      {"print 1 <= 2, 2 <= 1, 1 <= 1;", "true false true\n"},
      {"print 1 > 2, 2 > 1, 1 > 1;", "false true false\n"},
      {"print 1 >= 2, 2 >= 1, 1 >= 1;", "false true true\n"},
      {"print 1 == 1, 1 == 2, 1 != 1, 1 != 2;", "true false false true\n"},
      {"print -1 < 1, 0.1 + 0.2 == 0.3, 0 == -0;", "true false true\n"},
      {"let n = sqrt(-1); print n == n, n != n, n < 1, n >= 1;", "false true false false\n"},
  });
}

// Byte order is neither alphabetical nor numeric: "B" (0x42) comes before "a" (0x61), "10" before
// "9", and "z" (0x7A) before any text that starts with the byte 0xC3, which holds only if bytes
// compare as unsigned. Equality takes operands of different types and is false for "1" == 1,
// whereas `<` refuses them. Functions are equal by identity, not by what they compute.
TEST_F(SemanticsTest, EveryComparisonOnTextsIsByBytes) {
  Expect({
      {"print \"a\" < \"b\", \"b\" < \"a\", \"a\" < \"a\";", "true false false\n"},
      {"print \"a\" <= \"b\", \"b\" <= \"a\", \"a\" <= \"a\";", "true false true\n"},
      {"print \"a\" > \"b\", \"b\" > \"a\", \"a\" > \"a\";", "false true false\n"},
      {"print \"a\" >= \"b\", \"b\" >= \"a\", \"a\" >= \"a\";", "false true true\n"},
      {"print \"ab\" == \"ab\", \"ab\" == \"ba\", \"ab\" != \"ab\", \"ab\" != \"ba\";",
       "true false false true\n"},
      {"print \"a\" < \"ab\", \"\" < \"a\", \"B\" < \"a\", \"z\" < \"\xC3\xA9\";",
       "true true true true\n"},
      {"print \"10\" < \"9\", \"1\" == 1, true == true, true != false;", "true false true true\n"},
      {"print 1 < \"a\";",
       "1:7: error 400: '<' compares two numbers or two strings, not num and str\n"},
      {"print true < false;",
       "1:7: error 400: '<' compares two numbers or two strings, not bool and bool\n"},
      {"fn f() = 1; fn g() = 1; print f == f, f == g, f != g;", "true false true\n"},
  });
}

// A condition that compares with a literal jumps on the comparison itself
// (the literal as a constant operand); its answer must be the comparison's,
// by bytes, whichever side the literal is on and however the other string
// was made.
TEST_F(SemanticsTest, ConditionsCompareWithLiteralStringsByBytes) {
  // One operator under test: its spelling, pasted into the Qn program, and the answer expected of
  // it.
  struct Operator {
    char const* text;
    // Takes the order of the left operand to the right one in the way `std::string::compare` gives
    // it: negative, zero or positive. Only the sign counts.
    bool (*holds)(int order);
  };
  Operator const operators[] = {
      {"==", [](int order) { return order == 0; }}, {"!=", [](int order) { return order != 0; }},
      {"<", [](int order) { return order < 0; }},   {"<=", [](int order) { return order <= 0; }},
      {">", [](int order) { return order > 0; }},   {">=", [](int order) { return order >= 0; }},
  };
  // Equal (made by joining, so not the literal's own string), unequal at the
  // last byte, longer, a prefix, empty, and a byte above 0x7F.
  std::string const literal = "ab";
  std::vector<std::string> const values = {"ab", "ac", "aa", "abc", "a", "", "a\xC3\xA9"};
  for (Operator const& op : operators) {
    // `left` has the literal on the right of the operator and `right` has it on the left, so both
    // places of the constant operand are tried with each value.
    std::string program = std::string("fn left(s) = if s ") + op.text + " \"ab\" then 1 else 0;\n" +
                          "fn right(s) = if \"ab\" " + op.text + " s then 1 else 0;\n";
    std::string expected;
    for (std::string const& value : values) {
      // Splits the value behind its first byte, so that "ac" is written as "a" + "c" and "a" as
      // "a" + "". The cut leaves the two bytes of the last value's accented letter together. The
      // empty value needs its own branch, since `substr(1)` of an empty string throws.
      std::string const joined =
          value.empty() ? "\"\"" : "\"" + value.substr(0, 1) + "\" + \"" + value.substr(1) + "\"";
      program += "print left(" + joined + "), right(" + joined + ");\n";
      // `std::string` compares chars as unsigned bytes, the order Qn promises. `order` is that of
      // `s` to the literal, so `right`, whose operands are swapped, needs the sign turned. For
      // "ac" the order is positive: with `<`, `left` gives 0 and `right` gives 1, and the line is
      // "0 1".
      int const order = value.compare(literal);
      expected += std::to_string(op.holds(order) ? 1 : 0) + " " +
                  std::to_string(op.holds(-order) ? 1 : 0) + "\n";
    }
    // One program holds all the values for an operator, so a failure shows the whole program and
    // the line that differs tells which value it was.
    EXPECT_EQ(expected, Record(program)) << "program: " << program;
  }
  // A number is never equal to a string, and cannot be ordered with one.
  Expect({
      {"fn f(x) = if x == \"1\" then 1 else 0; fn g(x) = if \"1\" != x then 1 else 0;\n"
       "print f(1), g(1), f(\"1\"), g(\"1\");",
       "0 1 1 0\n"},
      {"fn f(x) = if x < \"1\" then 1 else 0;\nprint f(1);",
       "1:14: error 502: '<' compares two numbers or two strings, not num and str\n"
       "2:7: note: called from here\n"},
  });
}

// The remainder takes the sign of the dividend: -7 % 3 is -1 and 7 % -3 is 1. A zero divisor is a
// fault whatever the dividend, and so is -0, where plain floating-point division would give an
// infinity. What was printed before the fault stays in the record, and the statements after it do
// not run.
TEST_F(SemanticsTest, DivisionAndRemainder) {
  Expect({
      {"print 7 / 2, -7 / 2, 1 / 3;", "3.5 -3.5 0.3333333333333333\n"},
      {"print 7 % 3, -7 % 3, 7 % -3, 5.5 % 2;", "1 -1 1 1.5\n"},
      {"print 1 / 0;", "1:7: error 500: division by zero\n"},
      {"print 0 / 0;", "1:7: error 500: division by zero\n"},
      {"let z = -0; print 5 / z;", "1:19: error 500: division by zero\n"},
      {"print 1 % 0;", "1:7: error 500: remainder of a division by zero\n"},
      {"print 0 % 0;", "1:7: error 500: remainder of a division by zero\n"},
      {"print 1; print 2 % 0; print 3;", "1\n1:16: error 500: remainder of a division by zero\n"},
  });
}

// A number ends where its digits stop making sense, and the rest is read as the next token: `0x10`
// is 0 followed by the name `x10`, hence the missing ';' reported at column 8.
TEST_F(SemanticsTest, NumberFormsAcceptedAndRefused) {
  // Longer than any buffer on the stack: 80 digits, then a fraction.
  std::string const long_number = "print 1" + std::string(79, '0') + ".5e-78;";
  // 9007199254740993 is 2^53 + 1, which no double holds, so it reads as the even neighbour below.
  // The smallest double is about 4.94e-324: 2.5e-324 is just over half of it and rounds up, while
  // 2.4e-324 is under half, rounds to zero and is refused. The long number is 10^79 and a half,
  // times 10^-78, which rounds to 10.
  Expect({
      {"print 0, 007, 42, 1.5, 0.25, 10.0;", "0 7 42 1.5 0.25 10\n"},
      {"print 1e3, 1E3, 1e+3, 2.5e-3, 1e0;", "1000 1000 1000 0.0025 1\n"},
      {"print 9007199254740993, 99999999999999999999;", "9007199254740992 1e+20\n"},
      // Whole numbers on both sides of 15 digits, leading zeros included.
      {"print 999999999999999, 1000000000000000, 9007199254740991, 0000000000000000000001;",
       "999999999999999 1000000000000000 9007199254740991 1\n"},
      {"print 1e308, 1e-320;", "1e+308 1e-320\n"},
      // Rounded to nearest at both ends of the range; a subnormal is kept,
      // and only what rounds to zero from digits that are not all zero is
      // out of range, as is what passes the largest double.
      {"print 1.7976931348623157e308, 2.2250738585072011e-308;",
       "1.7976931348623157e+308 2.225073858507201e-308\n"},
      {"print 4.9e-324, 2.5e-324, 0e-400, 0.000e999999;", "5e-324 5e-324 0 0\n"},
      {"print 1e309;", "1:7: error 104: number is out of range\n"},
      {"print 1.7976931348623159e308;", "1:7: error 104: number is out of range\n"},
      {"print 1e-400;", "1:7: error 104: number is out of range\n"},
      {"print 2.4e-324;", "1:7: error 104: number is out of range\n"},
      {long_number.c_str(), "10\n"},
      {"print 1.;", "1:8: error 100: unexpected character '.'\n"},
      {"print .5;", "1:7: error 100: unexpected character '.'\n"},
      {"print 1e;", "1:8: error 200: expected ';', found 'e'\n"},
      {"print 0x10;", "1:8: error 200: expected ';', found 'x10'\n"},
      {"print 1_000;", "1:8: error 200: expected ';', found '_000'\n"},
      {"print 1.5.2;",
       "1:10: error 100: unexpected character '.'\n1:11: error 200: expected ';', found '2'\n"},
  });
}

TEST_F(SemanticsTest, NamesAreAtMost255Bytes) {
  std::string longest(255, 'n');
  std::string longer(256, 'n');
  // The joined strings are temporaries that live until the end of this whole statement, so the
  // pointers from `c_str()` stay valid while `Expect` runs.
  Expect({
      {("let " + longest + " = 1; print " + longest + ";").c_str(), "1\n"},
      {("let " + longer + " = 1;").c_str(), "1:5: error 105: name is longer than 255 bytes\n"},
      {"let _a9 = 1; let A_ = 2; print _a9 + A_;", "3\n"},
  });
}

// A keyword is its whole name: longer or shorter names that share its
// letters, or that differ in case, are names, at the top level (where a
// function may be used before its definition) as in blocks.
TEST_F(SemanticsTest, NamesThatLookLikeKeywordsAreNames) {
  // The names in the block are bound to 1 up to 11 and summed to 66, so a name that was mixed up
  // with another would show in the total. In the `io` and `is` row, 1 is in [1, 2] and gives `is`,
  // 2; then 3 is not in [1, 2] and gives 1 + 2.
  Expect({
      {"print lets(1), iff(2), fnx(3), printer(4), exports(5), imports(6);\n"
       "fn lets(x) = x; fn iff(x) = x; fn fnx(x) = x; fn printer(x) = x;\n"
       "fn exports(x) = x; fn imports(x) = x;\n",
       "1 2 3 4 5 6\n"},
      {"print { let i = 1; let le = 2; let thenx = 3; let elsewhere = 4; let nota = 5; "
       "let o = 6; let an = 7; let ore = 8; let truly = 9; let False = 10; let If = 11; "
       "i + le + thenx + elsewhere + nota + o + an + ore + truly + False + If };",
       "66\n"},
      {"let if2 = 1; let _fn = 2; print if2 + _fn, true and not false or false;", "3 true\n"},
      // Keywords and names of the same length and first letter.
      {"let io = 1; let is = 2; print if io in [1, 2] then is else 0, "
       "if 3 in [io, is] then 1 else io + is;",
       "2 3\n"},
      {"let then = 1;", "1:5: error 200: expected a name after 'let', found 'then'\n"},
  });
}

TEST_F(SemanticsTest, ValuesAsPrintAndStrWriteThem) {
  // `str` and joining with `+` write a value as `print` does, so str(len("")) + str(1 / 4) is "0"
  // and "0.25" run together: 00.25. A builtin shows (...) where a Qn function shows its
  // parameters.
  Expect({
      {"print 2 * 1e308, -2 * 1e308, sqrt(-1), -0, 0.1 + 0.2, 1e21, 123456789.125;",
       "inf -inf nan -0 0.30000000000000004 1e+21 123456789.125\n"},
      {"print \"a\\tb\", true, false, \"\";", "a\tb true false \n"},
      {"fn f(x, y) = x; print f, str(f), len, \"<\" + f + \">\";",
       "fn f(x, y) fn f(x, y) fn len(...) <fn f(x, y)>\n"},
      {"print len == len, len == str, str(len(\"\")) + str(1 / 4);", "true false 00.25\n"},
  });
}

TEST_F(SemanticsTest, NamesAndScopes) {
  // The value of a `let` is worked out before its name is bound: in `let x = x + 1` the right side
  // reads the outer 2, and the outermost `x` is still 1 afterwards. A top-level `let` that reads a
  // later one directly is error 306. Through a function body it is found only when the call runs,
  // as error 504 with the call noted, because the same body is fine once the value exists, as
  // `area` shows.
  Expect({
      {"let x = 1; print { let x = 2; { let x = x + 1; x } }, x;", "3 1\n"},
      {"fn len(s) = 0; print len(\"abc\");", "0\n"},
      {"fn even(n) = if n == 0 then true else odd(n - 1);"
       " fn odd(n) = if n == 0 then false else even(n - 1); print even(10), odd(7);",
       "true true\n"},
      {"fn area(r) = pi * r * r; let pi = 3; print area(2);", "12\n"},
      {"fn f() = g; let h = f(); let g = 1;",
       "1:10: error 504: 'g' has no value yet\n1:21: note: called from here\n"},
      {"let a = b; let b = 1;", "1:9: error 306: 'b' is used before its definition\n"},
      {"fn f(x) = y; let y = { let z = 1; z }; print f(0), z;",
       "1:52: error 300: unknown name 'z'\n"},
      {"fn apply(f, x) = f(x); fn inc(x) = x + 1; print apply(inc, 1), apply(str, 2) + \"!\";",
       "2 2!\n"},
      {"let f = 1; fn f() = 2;", "1:15: error 301: 'f' is already defined in this module\n"},
  });
}

// Scopes mean the same however many locals are in them: behind the same
// programs, a function's parameters and a block's `let`s are preceded by
// `extra` more (dozens, past the few that are searched one by one), and the
// record must not change.
TEST_F(SemanticsTest, ScopesHoldWithManyLocals) {
  // Gives "let e0 = 0; let e1 = 1; " and so on, or nothing for 0. The names must not occur in the
  // programs below, or the extra locals would change what those mean.
  auto lets = [](int extra) {
    std::string text;
    for (int i = 0; i < extra; ++i)
      text += "let e" + std::to_string(i) + " = " + std::to_string(i) + "; ";
    return text;
  };
  // Each name brings its own comma, so the text fits only in front of at least one more parameter.
  auto parameters = [](int extra) {
    std::string text;
    for (int i = 0; i < extra; ++i) text += "q" + std::to_string(i) + ", ";
    return text;
  };
  // As many zeros as `parameters` gives names for the same `extra`, which keeps the call of `f` at
  // the right number of arguments.
  auto arguments = [](int extra) {
    std::string text;
    for (int i = 0; i < extra; ++i) text += "0, ";
    return text;
  };
  // The first turn adds no locals and the second adds 40, with the same expectations for both.
  for (int extra : {0, 40}) {
    SCOPED_TRACE(extra);
    // With x = 1 the outer y is 1. Inside, x becomes 2 and then y becomes 20, which gives 22. Back
    // outside both are 1 again and add 2, so the result is 24; a binding that leaked out of its
    // block would change it.
    std::string const shadowing =
        "fn f(" + parameters(extra) + "x) = { " + lets(extra) +
        "let y = x; { let x = y + 1; { let y = x * 10; x + y } } + x + y };\n"
        "print f(" +
        arguments(extra) + "1);\n";
    EXPECT_EQ("24\n", Record(shadowing));
    // Each `let` of a name already in the block is reported once for each
    // earlier one; an outer block's name may be bound again.
    std::string const duplicates =
        "print { " + lets(extra) +
        "let a = 1; { let a = 2; a } + { let b = 1; let b = 2; let b = 3; b } + a };\n";
    // The extra locals move the columns, so they are computed. The program is a single line and
    // `find` counts from 0: 4 more for "let " and 1 to count from 1 lead to the name itself.
    std::string const column_b2 = std::to_string(duplicates.find("let b = 2") + 5);
    std::string const column_b3 = std::to_string(duplicates.find("let b = 3") + 5);
    EXPECT_EQ("1:" + column_b2 + ": error 301: 'b' is already defined in this block\n" +
                  "1:" + column_b3 + ": error 301: 'b' is already defined in this block\n" +
                  "1:" + column_b3 + ": error 301: 'b' is already defined in this block\n",
              Record(duplicates));
    std::string const repeated = "fn g(" + parameters(extra) + "p, p, p) = p;\n";
    // The search text runs on to the closing parenthesis, so it matches only at the second `p`,
    // and the one below only at the third. Each `p` is itself the reported place, so just 1 is
    // added.
    std::string const column_p2 = std::to_string(repeated.find("p, p) =") + 1);
    std::string const column_p3 = std::to_string(repeated.find("p) =") + 1);
    // The third `p` is reported twice, once against each of the two before it.
    EXPECT_EQ("1:" + column_p2 + ": error 301: parameter 'p' of 'g' is listed twice\n" +
                  "1:" + column_p3 + ": error 301: parameter 'p' of 'g' is listed twice\n" +
                  "1:" + column_p3 + ": error 301: parameter 'p' of 'g' is listed twice\n",
              Record(repeated));
  }
}

TEST_F(SemanticsTest, ChainsOfOperatorsHaveNoLengthLimitButNestingHas) {
  std::string sum = "print 0";
  std::string text = "print \"\"";
  std::string both = "print true";
  // 20,000 operators are far past the 1000 levels allowed for nesting, so these pass only if a
  // chain does not count as nested.
  for (int i = 0; i < 20000; ++i) {
    sum += " + 1";
    text += " + \"ab\"";
    both += " and true";
  }
  // The argument of `print` is the first level, each parenthesis one more.
  std::string deep = std::string(999, '(') + "1" + std::string(999, ')');
  // One parenthesis past the limit: with the argument of `print` that makes 1001 levels. The
  // parentheses take up columns 7 to 1006, and the error is at 1007, where the innermost
  // expression begins.
  std::string deeper = std::string(1000, '(') + "1" + std::string(1000, ')');
  // `substr(6)` takes the leading "print " off the chain so that it can stand inside `len(...)`,
  // which counts 20,000 times two characters.
  Expect({
      {(sum + " - 20000;").c_str(), "0\n"},
      {("print len(" + text.substr(6) + ");").c_str(), "40000\n"},
      {(both + ";").c_str(), "true\n"},
      {("print " + deep + ";").c_str(), "1\n"},
      {("print " + deeper + ";").c_str(),
       "1:1007: error 201: expression is nested too deeply (more than 1000 levels)\n"},
  });
}

TEST_F(SemanticsTest, StringEscapes) {
  // `len` counts characters, not bytes: U+10FFFF takes four bytes and U+0000 one, yet the answer
  // is 2, and the zero does not end the text. An error points at the backslash of its escape, not
  // at the opening quote. A byte order mark is skipped only at the very start of a program;
  // elsewhere it is an unexpected character.
  Expect({
      {"print \"a\\tb\\\\c\\\"d\\x41\";", "a\tb\\c\"dA\n"},
      {"print \"\\u{48}\\u{e9}\\u{20AC}\\u{1F600}\", len(\"\\u{10FFFF}\\u{0}\");",
       "H\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 2\n"},
      {"print \"\\q\";",
       "1:8: error 102: unknown escape '\\q'; the escapes are \\n \\t \\r \\\" \\\\ \\xHH "
       "\\u{H...}\n"},
      {"print \"\\x4\";", "1:8: error 102: '\\x' needs two hex digits, as in \\x41\n"},
      {"print \"\\u41\";",
       "1:8: error 102: '\\u' needs 1 to 6 hex digits in braces, as in \\u{E9}\n"},
      {"print \"\\u{}\";",
       "1:8: error 102: '\\u' needs 1 to 6 hex digits in braces, as in \\u{E9}\n"},
      {"print \"\\u{1234567}\";",
       "1:8: error 102: '\\u' needs 1 to 6 hex digits in braces, as in \\u{E9}\n"},
      {"print \"\\u{110000}\", \"\\u{D800}\";",
       "1:8: error 102: '\\u{110000}' is not a Unicode scalar value (0 to 10FFFF, without D800 "
       "to DFFF)\n"
       "1:22: error 102: '\\u{D800}' is not a Unicode scalar value (0 to 10FFFF, without D800 "
       "to DFFF)\n"},
      {"\xEF\xBB\xBFprint 1;", "1\n"},
      {"print 1; \xEF\xBB\xBF", "1:10: error 100: unexpected character U+FEFF\n"},
  });
}

TEST_F(SemanticsTest, BuiltinArgumentsAreCheckedBeforeTheRun) {
  // With the argument's type known from the program text the error is a 404, and both mistakes of
  // one statement are reported. Through the parameter `a` the type is known only in the call, so
  // the same mistake is a 502 at run time with a note of where the call was made.
  Expect({
      {"print len(\"h\xC3\xA9\"), str(1) + str(true), floor(-1.5), sqrt(16);", "2 1true -2 4\n"},
      {"print len(5);", "1:11: error 404: 'len' needs a string, not num\n"},
      {"print floor(\"1\"), sqrt(true);",
       "1:13: error 404: 'floor' needs a number, not str\n"
       "1:24: error 404: 'sqrt' needs a number, not bool\n"},
      {"print len(\"ab\") + true;",
       "1:7: error 400: '+' adds numbers or joins strings, not num and bool\n"},
      {"fn k(a) = len(a); print k(5);",
       "1:11: error 502: 'len' needs a string, not num\n1:25: note: called from here\n"},
  });
}

TEST_F(SemanticsTest, DiagnosticsPointAtWhatTheUserWrote) {
  Expect({
      {"print -\"a\";\nprint nope;",
       "1:7: error 400: '-' needs a number, not str\n2:7: error 300: unknown name 'nope'\n"},
      {"fn g(a, b, a) = a;", "1:12: error 301: parameter 'a' of 'g' is listed twice\n"},
      {"fn k(a) = a(1, 2); print k(len);",
       "1:11: error 503: 'a' is 'len', which takes 1 argument, not 2\n"
       "1:26: note: called from here\n"},
      {"fn k(a) = a(1); fn two(x, y) = x; print k(two);",
       "1:11: error 503: 'a' is 'two', which takes 2 arguments, not 1\n"
       "1:41: note: called from here\n"},
      {"print 1\nprint 2;", "1:8: error 200: expected ';', found 'print'\n"},
      {"print (1\n;", "1:9: error 200: expected ')', found ';'\n"},
      {"print 1;\nimport \"x\";",
       "2:1: error 202: 'import' is allowed only at the start of a module, before its other "
       "statements\n"},
      {"print { import \"x\"; 1 };",
       "1:9: error 202: 'import' is allowed only at the start of a module, before its other "
       "statements\n"},
      {"print { fn f() = 1; 1 };",
       "1:9: error 202: 'fn' is allowed only at the top level of a module\n"},
  });
}

// Runs cases whose modules are real files. Each test gets a directory of its own, in which
// `Expect` makes one folder for each case.
class ImportTest : public SemanticsTest {
 protected:
  void SetUp() override {
    SemanticsTest::SetUp();
    // The process id and the test name keep test processes that run at the same time out of each
    // other's files. The directory is only named here; `Expect` creates it along with the first
    // folder in it.
    directory_ = fs::temp_directory_path() /
                 ("qn-semantics-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was killed may have left files under the same process id, and an import could
    // find them.
    fs::remove_all(directory_);
  }

  void TearDown() override {
    fs::remove_all(directory_);
    SemanticsTest::TearDown();
  }

  // Hides the `Expect` inherited from the table fixture, so tests of this class take import cases
  // only.
  void Expect(std::vector<ImportCase> const& cases) {
    for (ImportCase const& entry : cases) {
      fs::path folder = directory_ / entry.title;
      fs::create_directories(folder);
      for (File const& file : entry.files) {
        // An output stream does not create folders, so the one for a name like "a/x.qn" has to
        // exist first.
        fs::create_directories((folder / file.name).parent_path());
        // The temporary stream is closed at the end of this statement, so every file is complete
        // on disk before `Record` compiles the first one.
        std::ofstream(folder / file.name) << file.text;
      }
      File const& main = entry.files.front();
      // The main program is passed as text together with the path it was written to, as it imports
      // its neighbours, and in the first case itself, by file name.
      EXPECT_EQ(entry.record, Record(main.text, (folder / main.name).string())) << entry.title;
    }
  }

  fs::path directory_;
};

// The modules print their own names as they run, so the record shows both the order and that each
// ran once. In the diamond, `base` comes up once although two modules import it, and l + r is 11 +
// 12. Spelling does not matter either: "base" and "./base.qn" are one module. In the mutual case
// the refusal starts in `b` and makes `a` and then the main module fail, so nothing is printed.
TEST_F(ImportTest, EachModuleCompilesAndRunsOnceAndCyclesAreRefused) {
  Expect({
      {"self",
       {{"main.qn", "import \"main.qn\";\nprint 1;\n"}},
       "1:1: error 303: import cycle: 'main.qn' is being compiled already\n"},
      {"self without extension",
       {{"main.qn", "import \"main\";\nprint 1;\n"}},
       "1:1: error 303: import cycle: 'main' is being compiled already\n"},
      {"mutual",
       {{"main.qn", "import \"a\";\nprint 1;\n"},
        {"a.qn", "import \"b\";\nexport let x = 1;\n"},
        {"b.qn", "import \"a\";\nexport let y = 2;\n"}},
       "b 1:1: error 303: import cycle: 'a' is being compiled already\n"
       "a 1:1: error 305: module 'b' has errors\n"
       "1:1: error 305: module 'a' has errors\n"},
      {"diamond",
       {{"main.qn", "import \"left\";\nimport \"right\";\nprint \"main\", l + r;\n"},
        {"left.qn", "import \"base\";\nprint \"left\";\nexport let l = b + 1;\n"},
        {"right.qn", "import \"base\";\nprint \"right\";\nexport let r = b + 2;\n"},
        {"base.qn", "print \"base\";\nexport let b = 10;\n"}},
       "base\nleft\nright\nmain 23\n"},
      {"imported directly and through another",
       {{"main.qn", "import \"user\";\nimport \"base\";\nprint \"main\", b, u;\n"},
        {"user.qn", "import \"base\";\nprint \"user\";\nexport let u = b * 2;\n"},
        {"base.qn", "print \"base\";\nexport let b = 21;\n"}},
       "base\nuser\nmain 21 42\n"},
      {"two modules of one name",
       {{"main.qn", "import \"a/x.qn\";\nimport \"b/x.qn\";\nprint v;\n"},
        {"a/x.qn", "export let v = 1;\n"},
        {"b/x.qn", "export let v = 2;\n"}},
       "2:1: error 304: 'v' is exported by two modules named 'x': \"a/x.qn\" and \"b/x.qn\"\n"},
      {"same module imported twice",
       {{"main.qn", "import \"base\";\nimport \"./base.qn\";\nprint b;\n"},
        {"base.qn", "print \"base\";\nexport let b = 1;\n"}},
       "base\n1\n"},
  });
}

}  // namespace
