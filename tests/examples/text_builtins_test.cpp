// SPDX-License-Identifier: MIT
// The builtins that read and make texts: what each gives, how each refuses
// what it cannot use, before the run and while running, and that their
// work keeps to the run's budgets.
#include <string>
#include <vector>

#include "record.h"

namespace {

using qn_test::Case;

// Tables of small Qn programs, each paired with the exact text it must record, whether output or
// errors with their line and column, pin down how the text builtins behave. Most go through Expect
// as a table; Record runs one program where a loop builds the source or a budget matters. The
// tests move from results to refusals: wrong kinds, wrong counts, values of the right kind that
// cannot be used, and sizes past a limit. In the literals a single backslash is resolved by C++
// and a doubled one reaches Qn, so a row can put a byte in the source itself or have Qn make it
// from an escape.
class TextBuiltinsTest : public qn_test::TableTest {};

// Positions count characters, not bytes: in "héllo" the first "l" is found at 2 although it is
// byte 3. The end of a slice is exclusive, so 1 to 3 gives "él", and -3 in five characters stands
// at 2, giving "llo". An end before the start gives an empty text. Replacement goes from left to
// right without overlap and does not search what it put in: "aaa" with "aa" to "b" gives "ba", and
// "ab" with "b" to "bb" stops at "abb".
TEST_F(TextBuiltinsTest, GiveWhatTheyPromise) {
  Expect({
      // By characters (code points); a negative index counts from the end,
      // one past either end stands at that end.
      {"print slice(\"h\xC3\xA9llo\", 1, 3), slice(\"h\xC3\xA9llo\", -3), "
       "slice(\"h\xC3\xA9llo\", 0, -1), slice(\"abc\", 1, 1) == \"\";",
       "\xC3\xA9l llo h\xC3\xA9ll true\n"},
      {"print slice(\"abc\", 5) == \"\", slice(\"abc\", 2, 1) == \"\", slice(\"abc\", -10, 2), "
       "slice(\"abc\", 0, 99), slice(\"abc\", -0);",
       "true true ab abc abc\n"},
      {"print find(\"h\xC3\xA9llo\", \"l\"), find(\"h\xC3\xA9llo\", \"lo\"), find(\"abc\", \"z\"), "
       "find(\"abc\", \"\"), find(\"\", \"a\"), find(\"abab\", \"ba\");",
       "2 3 -1 0 -1 1\n"},
      {"print replace(\"a-b-c\", \"-\", \"+\"), replace(\"aaa\", \"aa\", \"b\"), "
       "replace(\"abc\", \"x\", \"y\"), replace(\"\xC3\xA9.\xC3\xA9\", \"\xC3\xA9\", \"\"), "
       "replace(\"ab\", \"b\", \"bb\");",
       "a+b+c ba abc . abb\n"},
      // ASCII white space only: a no-break space stays.
      {"print \"[\" + trim(\"  a b \\t\\n\\r\") + \"]\", \"[\" + trim(\"   \") + \"]\", "
       "\"[\" + trim(\"\\u{A0}x\") + \"]\";",
       "[a b] [] [\xC2\xA0x]\n"},
      {"print upper(\"h\xC3\xA9llo w\xC3\xB6rld\"), lower(\"ABC \xC3\x89\"), upper(\"\") == \"\";",
       "H\xC3\xA9LLO W\xC3\xB6RLD abc \xC3\x89 true\n"},
      {"print ord(\"\xC3\xA9\"), ord(\"A\"), ord(\"\\u{1F600}\"), ord(\"\\u{0}\");",
       "233 65 128512 0\n"},
      {"print chr(233), chr(65) + chr(66), len(chr(0)), chr(ord(\"z\")), chr(1114111) == "
       "\"\\u{10FFFF}\";",
       "\xC3\xA9 AB 1 z true\n"},
      {"print num(\"12.5\") + 1, num(\"-3\"), num(\"1e3\"), num(\"+2\"), num(\"007\"), "
       "num(\"-0\"), num(\"2.5E-3\");",
       "13.5 -3 1000 2 7 -0 0.0025\n"},
      // Correctly rounded from the double's exact value: 0.125 is a tie
      // (to even), 2.675 a little below 2.675.
      {"print fixed(3.14159, 2), fixed(0.125, 2), fixed(2.675, 2), fixed(-0.001, 2), "
       "fixed(1e21, 0);",
       "3.14 0.12 2.67 -0.00 1000000000000000000000\n"},
      {"print fixed(2 * 1e308, 2), fixed(0 - 2 * 1e308, 1), fixed(2.5, 0), fixed(3.5, 0), "
       "fixed(-1.5, 0), fixed(1, 3), fixed(0.1, 20);",
       "inf -inf 2 4 -2 1.000 0.10000000000000000555\n"},
      // Builtins are values like any other.
      {"let cut = slice; fn use(f, x) = f(x); print cut(\"abc\", 1), use(upper, \"q\"), cut;",
       "bc Q fn slice(...)\n"},
  });
}

// When the kinds are known from the source, error 404 points at the argument and every bad call is
// reported: the first program gives thirteen errors and prints nothing. Where the builtin or its
// arguments arrive through parameters, the kind shows only at the call, so error 502 points at the
// call and a note names the caller's place.
TEST_F(TextBuiltinsTest, RefuseArgumentsOfTheWrongKindBeforeAndWhileRunning) {
  Expect({
      {"let n = 1; let s = \"a\";\n"
       "print upper(n), lower(n), trim(n), ord(n), num(n), len(n);\n"
       "print replace(s, n, s), find(s, n), slice(n, 1), slice(s, s), chr(s), fixed(s, n), "
       "fixed(n, s);",
       "2:13: error 404: 'upper' needs a string, not num\n"
       "2:23: error 404: 'lower' needs a string, not num\n"
       "2:32: error 404: 'trim' needs a string, not num\n"
       "2:40: error 404: 'ord' needs a string, not num\n"
       "2:48: error 404: 'num' needs a string, not num\n"
       "2:56: error 404: 'len' needs a string, not num\n"
       "3:18: error 404: 'replace' needs a string as 'old', not num\n"
       "3:33: error 404: 'find' needs a string as 'part', not num\n"
       "3:43: error 404: 'slice' needs a string as 's', not num\n"
       "3:59: error 404: 'slice' needs a number as 'start', not str\n"
       "3:67: error 404: 'chr' needs a number, not str\n"
       "3:77: error 404: 'fixed' needs a number as 'x', not str\n"
       "3:93: error 404: 'fixed' needs a number as 'digits', not str\n"},
      {"fn use(f, x) = f(x); print use(upper, 1);",
       "1:16: error 502: 'upper' needs a string, not num\n1:28: note: called from here\n"},
      {"fn use(f, x, y) = f(x, y); print use(fixed, 1, \"2\");",
       "1:19: error 502: 'fixed' needs a number as 'digits', not str\n"
       "1:34: note: called from here\n"},
      {"fn cut(s, a, b) = slice(s, a, b); print cut(\"abc\", 0, true);",
       "1:19: error 502: 'slice' needs a number as 'end', not bool\n"
       "1:41: note: called from here\n"},
  });
}

// A count is refused before the run, as error 401, when the builtin is called by name, and as
// error 503 when it is called through a parameter; that message names both the parameter and the
// builtin it holds. The last row also passes a number where 'replace' needs a string, yet the
// count is what gets reported, so the count is checked ahead of the kinds. For 'slice', whose end
// is optional, counts on both sides of 2 and 3 are tried.
TEST_F(TextBuiltinsTest, RefuseTheWrongNumberOfArguments) {
  Expect({
      {"print slice(\"a\", 1, 2, 3), find(\"a\"), fixed(1), trim(), slice(\"a\");",
       "1:7: error 401: 'slice' takes 2 or 3 arguments, not 4\n"
       "1:28: error 401: 'find' takes 2 arguments, not 1\n"
       "1:39: error 401: 'fixed' takes 2 arguments, not 1\n"
       "1:49: error 401: 'trim' takes 1 argument, not 0\n"
       "1:57: error 401: 'slice' takes 2 or 3 arguments, not 1\n"},
      {"fn k(a) = a(); print k(slice);",
       "1:11: error 503: 'a' is 'slice', which takes 2 or 3 arguments, not 0\n"
       "1:22: note: called from here\n"},
      {"fn k(a) = a(\"a\", 1, 2, 3); print k(slice);",
       "1:11: error 503: 'a' is 'slice', which takes 2 or 3 arguments, not 4\n"
       "1:34: note: called from here\n"},
      {"fn use(f, x, y) = f(x, y); print use(replace, 1, \"2\");",
       "1:19: error 503: 'f' is 'replace', which takes 3 arguments, not 2\n"
       "1:34: note: called from here\n"},
  });
}

// Whether a number is whole is settled before its range, so infinity and NaN are refused as not
// whole, while 1114112 (hex 110000, one past the last code point) and 55296 (hex D800, the first
// surrogate) are refused by range. A number text too small for a double is refused like one too
// large, not turned into zero. The message quotes at most 40 characters of the text, then three
// dots, and escapes quotes, backslashes and control characters.
TEST_F(TextBuiltinsTest, RefuseValuesTheyCannotUse) {
  std::string const code_point =
      "'chr' needs a code point (0 to 10FFFF, without D800 to DFFF), not ";
  // The c_str() pointers in this table belong to temporary strings that live until the end of this
  // whole statement, so they hold while Expect runs; one kept beyond it would dangle.
  Expect({
      {"print slice(\"abc\", 0.5);",
       "1:7: error 520: 'slice' needs a whole number as 'start', not 0.5\n"},
      {"print slice(\"abc\", 0, 0 / 1 + 1 / 3);",
       "1:7: error 520: 'slice' needs a whole number as 'end', not 0.3333333333333333\n"},
      {"print chr(-1);", ("1:7: error 520: " + code_point + "-1\n").c_str()},
      {"print chr(1114112);", ("1:7: error 520: " + code_point + "1114112\n").c_str()},
      {"print chr(55296);", ("1:7: error 520: " + code_point + "55296\n").c_str()},
      {"print chr(2 * 1e308);", "1:7: error 520: 'chr' needs a whole number as 'n', not inf\n"},
      {"print chr(sqrt(-1));", "1:7: error 520: 'chr' needs a whole number as 'n', not nan\n"},
      {"print fixed(1, -1);", "1:7: error 520: 'fixed' needs 0 to 100 as 'digits', not -1\n"},
      {"print fixed(1, 101);", "1:7: error 520: 'fixed' needs 0 to 100 as 'digits', not 101\n"},
      {"print fixed(1, 0.5);",
       "1:7: error 520: 'fixed' needs a whole number as 'digits', not 0.5\n"},
      {"print ord(\"ab\");", "1:7: error 520: 'ord' needs one character, not 2 characters\n"},
      {"print ord(\"\");", "1:7: error 520: 'ord' needs one character, not an empty string\n"},
      {"print ord(\"\\xC3\");", "1:7: error 520: 'ord' needs one character, not invalid UTF-8\n"},
      {"print ord(\"\\xED\\xA0\\x80\");",
       "1:7: error 520: 'ord' needs one character, not invalid UTF-8\n"},
      {"print replace(\"abc\", \"\", \"x\");",
       "1:7: error 520: 'replace' cannot replace an empty string\n"},
      {"print num(\"1e400\");",
       "1:7: error 520: 'num' needs a number within the range of doubles, not \"1e400\"\n"},
      {"print num(\"1e-400\");",
       "1:7: error 520: 'num' needs a number within the range of doubles, not \"1e-400\"\n"},
      {"print num(\"abcdefghijklmnopqrstuvwxyz0123456789abcdefghij\\n\");",
       "1:7: error 520: 'num' needs the text of a number, not "
       "\"abcdefghijklmnopqrstuvwxyz0123456789abcd\"...\n"},
      {"print num(\"a\\\"\\\\\\t\");",
       "1:7: error 520: 'num' needs the text of a number, not \"a\\\"\\\\\\x09\"\n"},
  });
  // Whatever is not a number literal after one optional sign.
  for (char const* text : {"", "1.", ".5", "1e", "1e+", "0x10", "--1", "+-1", "inf", "nan", " 1",
                           "1 ", "1_000", "1,5", "-"}) {
    // The text stands unchanged both in the program and in the expected message, so this list can
    // hold only short texts without quotes, backslashes or control characters.
    EXPECT_EQ(
        std::string("1:7: error 520: 'num' needs the text of a number, not \"") + text + "\"\n",
        Record(std::string("print num(\"") + text + "\");"))
        << text;
  }
}

// Twenty doublings of one character give 2^20 bytes, which is 1 MiB, and six doublings plus one
// more give 65, so the result would take 65 MiB. The extra "y" matters: 64 would come to the limit
// exactly, not past it.
TEST_F(TextBuiltinsTest, ATextTooLongOrTooLargeForTheBudgetIsRefused) {
  // 1 MiB made 65 times as long: past the 64 MiB that a string holds,
  // refused before it is made.
  EXPECT_EQ("2\n5:7: error 505: the string would be longer than 64 MiB\n",
            Record("fn double(s, n) = if n == 0 then s else double(s + s, n - 1);\n"
                   "let big = double(\"x\", 20);\n"
                   "let long = double(\"y\", 6) + \"y\";\n"
                   "print len(replace(\"x\", \"x\", \"yy\"));\n"
                   "print replace(big, \"x\", long);\n"));
  // The budget must be set before the Record call it is meant for. 'half' is 2^18 bytes, 256 KiB,
  // and its replacement 512 KiB, together 768 KiB of the 1024; another 512 KiB for the upper-case
  // copy goes past it. Column 11 is the call of 'upper', which shows that 'replace' went through.
  memory_budget_ = "1048576";
  // The doubled text fits; its upper-case copy beside it does not.
  EXPECT_EQ("3:11: error 10: out of memory: the run would hold more than its budget of 1 MiB\n",
            Record("fn double(s, n) = if n == 0 then s else double(s + s, n - 1);\n"
                   "let half = double(\"x\", 18);\n"
                   "print len(upper(replace(half, \"x\", \"yy\")));\n"));
}

}  // namespace
