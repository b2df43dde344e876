// SPDX-License-Identifier: MIT
// RFC 8259's grammar, rule by rule: the documents it defines compile to
// their values, every other text is refused at its first offending byte
// with the code of its kind (docs/json.md), and the choices the RFC leaves
// open are the ones the reference documents.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "json/json_test.h"

namespace {

// Each test is a table of rows, a text and the outcome it must give. The fixture makes one
// interpreter per test, and Check passes each row through quon_test::Outcome, which compiles and
// executes the text and returns either compact JSON or its diagnostics as one string. The
// comparison is of whole strings, so a changed code, offset, extent or message wording fails a row
// just as a changed value does. Rows of one table share an interpreter, so a row also shows that
// the refusals before it left nothing behind.
struct Case {
  // A view with its own length, so that a row can hold a zero byte: "1\0"sv is two bytes and is
  // refused at the second, where a plain literal would end after the "1" and compile.
  std::string_view text;
  char const* outcome;
};

class Conformance : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal assertion: it returns from SetUp before the next line uses the null library, and
    // GoogleTest then skips the test's body.
    ASSERT_NE(quon_test::JsonPlugin().library(), nullptr) << quon_test::JsonPlugin().problem();
    interpreter = Quon::Adopt(quon_test::JsonPlugin().library()->NewInterpreter());
  }

  // Walks the half-open range [first, last). A row that fails does not stop the loop, so one run
  // reports every wrong row, each labelled with its input.
  void Check(Case const* first, Case const* last) {
    for (Case const* c = first; c != last; ++c) {
      EXPECT_EQ(quon_test::Outcome(*interpreter, c->text), c->outcome) << c->text;
    }
  }
  // N is deduced from the table, so a new row is checked as soon as it is added and no count has
  // to be kept in step.
  template <std::size_t N>
  void Check(Case const (&cases)[N]) {
    // With two pointers the call picks the overload above, not this template again.
    Check(cases, cases + N);
  }

  Quon::Handle<Quon::Interpreter> interpreter;
};

using namespace std::string_view_literals;

// WriteJson puts no space between tokens, so the white space rows prove only that the same tokens
// were found. The byte order mark is passed over at offset 0 alone: inside an array it is refused,
// as MissingValuesAndStrayCommas shows.
TEST_F(Conformance, LiteralsAndWhiteSpace) {
  Case const cases[] = {
      {"true", "true"},
      {"false", "false"},
      {"null", "null"},
      // The four white space bytes, around and between every token.
      {" \t\n\r[ \t\n\r1 \t\n\r, \t\n\r{ \"a\" \t\n\r: \t\n\rnull } \t\n\r] \t\n\r",
       "[1,{\"a\":null}]"},
      // A byte order mark at the very start is passed over.
      {"\xEF\xBB\xBF[1]", "[1]"},
      {"\xEF\xBB\xBF \"x\"", "\"x\""},
  };
  Check(cases);
}

// The result is printed by std::to_chars in the shortest form that reads back as the same double,
// so the spelling is lost (1e2 gives 100) but the exact double is pinned. The sign of a zero
// survives, which is why -0 and 0 are different outcomes.
TEST_F(Conformance, Numbers) {
  // In the halfway rows, 9007199254740993 lies midway between the doubles ending in 992 and 994
  // and goes to 992, whose significand is even; the one ending in 995 goes up to 996 for the same
  // reason. The long decimal ending in 125 is exactly 1 + 2^-53, a tie that gives 1, while 126 at
  // the end tips it to the next double. A reader that dropped late digits would fail that row.
  Case const cases[] = {
      {"0", "0"},
      {"-0", "-0"},
      {"7", "7"},
      {"-12", "-12"},
      {"1234567890", "1234567890"},
      {"0.5", "0.5"},
      {"-0.25", "-0.25"},
      {"3.14159", "3.14159"},
      {"1e2", "100"},
      {"1E2", "100"},
      {"1e+2", "100"},
      {"1e-2", "0.01"},
      {"2.5E-3", "0.0025"},
      {"0e0", "0"},
      {"-0.0e+0", "-0"},
      {"0.1", "0.1"},
      {"100e-2", "1"},
      // Nearest double, halfway cases to even.
      {"9007199254740993", "9007199254740992"},
      {"9007199254740995", "9007199254740996"},
      {"12345678901234567890", "12345678901234567168"},
      {"1.00000000000000011102230246251565404236316680908203125", "1"},
      {"1.00000000000000011102230246251565404236316680908203126", "1.0000000000000002"},
      {"2.2250738585072011e-308", "2.225073858507201e-308"},
      {"0.000000000000000000000000000001", "1e-30"},
      {"1.7976931348623157e308", "1.7976931348623157e+308"},
      {"4.9406564584124654e-324", "5e-324"},
      // Below the smallest subnormal: a zero of the number's sign.
      {"1e-400", "0"},
      {"-1e-400", "-0"},
      {"0e999999999999", "0"},
      {"123.456e-789", "0"},
      {"[-1,0.5e1,2E-1]", "[-1,5,0.2]"},
  };
  Check(cases);
}

// The escaped and the raw form of a character must decode to the same bytes; only '"', '\' and
// control characters come back escaped, so \/ returns as a bare slash. For the pair D83D DE00 the
// code point is 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, the four bytes F0 9F 98 80. A byte order
// mark inside a string is ordinary content and is kept.
TEST_F(Conformance, Strings) {
  Case const cases[] = {
      {R"("")", R"("")"},
      {R"("abc")", R"("abc")"},
      // The eight one-letter escapes.
      {R"("\"\\\/\b\f\n\r\t")", R"("\"\\/\u0008\u000c\u000a\u000d\u0009")"},
      {R"("\u0041\u00e9\u00E9\u20AC")", "\"A\xC3\xA9\xC3\xA9\xE2\x82\xAC\""},
      // A surrogate pair is one code point beyond the first plane.
      {R"("\uD83D\uDE00")", "\"\xF0\x9F\x98\x80\""},
      {R"("\udbff\udfff")", "\"\xF4\x8F\xBF\xBF\""},
      {R"("\u0000")", "\"\\u0000\""},
      {R"("\uFFFF")", "\"\xEF\xBF\xBF\""},
      // Unescaped: everything from 0x20 up but '"' and '\', as UTF-8.
      {"\" !#[]~\x7F\"", "\" !#[]~\x7F\""},
      {"\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\xEF\xBB\xBF\"",
       "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\xEF\xBB\xBF\""},
      {"\"a\\u0062c\\n\xC3\xA9\"", "\"abc\\u000a\xC3\xA9\""},
  };
  Check(cases);
}

// In {"a":1,"b":2,"a":3} the third member finds "a" already at place 0 and replaces its 1 with 3,
// which gives {"a":3,"b":2}. The ten-key row lists its keys in descending order, so a record that
// sorted them would fail, and it repeats the first key only after the other nine.
TEST_F(Conformance, ArraysAndObjects) {
  Case const cases[] = {
      {"[]", "[]"},
      {"[ ]", "[]"},
      {"{}", "{}"},
      {"{ }", "{}"},
      {"[1,\"a\",true,null,[],{}]", "[1,\"a\",true,null,[],{}]"},
      {"[[[[1]],[2]],3]", "[[[[1]],[2]],3]"},
      {R"({"b":1,"a":{"c":[2,{"d":null}]}})", R"({"b":1,"a":{"c":[2,{"d":null}]}})"},
      // Keys keep the document's order; a repeated key keeps its first
      // place and takes its last value; keys are compared once decoded.
      {R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
      {R"({"\u0061":1,"a":2})", R"({"a":2})"},
      {R"({"":0,"x":1,"":2})", R"({"":2,"x":1})"},
      {R"({"k":1,"j":2,"i":3,"h":4,"g":5,"f":6,"e":7,"d":8,"c":9,"b":10,"k":11})",
       R"({"k":11,"j":2,"i":3,"h":4,"g":5,"f":6,"e":7,"d":8,"c":9,"b":10})"},
  };
  Check(cases);
}

// Positions are byte offsets, start and end, with the end excluded. A refused byte is marked one
// wide even when it begins a longer character (é is 0-1), and a text that stops too soon gets an
// empty range at its end ("[" is 1-1). After a comma the next token decides the code: a closing
// bracket is error 2, placed at the bracket and not at the comma, while any other non-string where
// a key belongs is error 14.
TEST_F(Conformance, MissingValuesAndStrayCommas) {
  // The no-break space row splits its literal because a hexadecimal escape takes every hex digit
  // that follows: "\xA01" would be read as one escape.
  Case const cases[] = {
      {"", "error 1 at 0-0: expected a value"},
      {"  \n", "error 1 at 3-3: expected a value"},
      {"[", "error 1 at 1-1: expected a value"},
      {"[,1]", "error 1 at 1-2: expected a value"},
      {"{\"a\":}", "error 1 at 5-6: expected a value"},
      {"{\"a\":", "error 1 at 5-5: expected a value"},
      {"'a'", "error 1 at 0-1: expected a value"},
      {"\xC3\xA9", "error 1 at 0-1: expected a value"},
      {"// no comments", "error 1 at 0-1: expected a value"},
      {"\xEF\xBB\xBF", "error 1 at 3-3: expected a value"},
      {"[\xEF\xBB\xBF 1]", "error 1 at 1-2: expected a value"},
      // The white space set is four bytes: no form feed, vertical tab or
      // no-break space.
      {"\f1", "error 1 at 0-1: expected a value"},
      {"[1\v]", "error 12 at 2-3: expected ',' or ']'"},
      {"\xC2\xA0"
       "1",
       "error 1 at 0-1: expected a value"},
      {"[1,]", "error 2 at 3-4: a value must follow ','"},
      {"[1,\n]", "error 2 at 4-5: a value must follow ','"},
      {"{\"a\":1,}", "error 2 at 7-8: a value must follow ','"},
      {"[1 2]", "error 12 at 3-4: expected ',' or ']'"},
      {"[1", "error 12 at 2-2: expected ',' or ']'"},
      {"{\"a\":1 \"b\":2}", "error 12 at 7-8: expected ',' or '}'"},
      {"{\"a\":1]", "error 12 at 6-7: expected ',' or '}'"},
      {"[1}", "error 12 at 2-3: expected ',' or ']'"},
      {"{\"a\" 1}", "error 13 at 5-6: expected ':' after the key"},
      {"{\"a\"}", "error 13 at 4-5: expected ':' after the key"},
      {"{", "error 14 at 1-1: expected a string as the key"},
      {"{1:2}", "error 14 at 1-2: expected a string as the key"},
      {"{a:1}", "error 14 at 1-2: expected a string as the key"},
      {"{,}", "error 14 at 1-2: expected a string as the key"},
      {"{\"a\":1,2}", "error 14 at 7-8: expected a string as the key"},
      {"1 2", "error 15 at 2-3: text after the document"},
      {"[1]x", "error 15 at 3-4: text after the document"},
      {"{} {}", "error 15 at 3-4: text after the document"},
      {"nullx", "error 15 at 4-5: text after the document"},
      {"1\0"sv, "error 15 at 1-2: text after the document"},
  };
  Check(cases);
}

// A number ends at the first byte that cannot continue it, so 0x10 is the number 0 followed by
// stray text (error 15), whereas a digit straight after a leading 0 is error 3. The first letter
// picks the literal, in lower case only: "nan" is measured against null and fails at its second
// byte, while "NaN" starts no value at all. Overflow is refused, unlike the underflow to zero in
// Numbers.
TEST_F(Conformance, BadNumbersAndLiterals) {
  Case const cases[] = {
      {"01", "error 3 at 1-2: a number cannot have leading zeros"},
      {"00", "error 3 at 1-2: a number cannot have leading zeros"},
      {"-01", "error 3 at 2-3: a number cannot have leading zeros"},
      {"[0123]", "error 3 at 2-3: a number cannot have leading zeros"},
      {"-", "error 4 at 1-1: expected a digit"},
      {"-a", "error 4 at 1-2: expected a digit"},
      {"1.", "error 4 at 2-2: expected a digit"},
      {"1.e5", "error 4 at 2-3: expected a digit"},
      {"1e", "error 4 at 2-2: expected a digit"},
      {"1e+", "error 4 at 3-3: expected a digit"},
      {"1E-x", "error 4 at 3-4: expected a digit"},
      {"-Infinity", "error 4 at 1-2: expected a digit"},
      {".5", "error 1 at 0-1: expected a value"},
      {"+1", "error 1 at 0-1: expected a value"},
      {"Infinity", "error 1 at 0-1: expected a value"},
      {"NaN", "error 1 at 0-1: expected a value"},
      {"0x10", "error 15 at 1-2: text after the document"},
      {"1.5.2", "error 15 at 3-4: text after the document"},
      // Beyond the largest double, whatever the sign: refused, the whole
      // number marked.
      {"1e400", "error 5 at 0-5: the number is beyond the range of a double"},
      {"[-1e400]", "error 5 at 1-7: the number is beyond the range of a double"},
      {"1.7976931348623159e308", "error 5 at 0-22: the number is beyond the range of a double"},
      {"tru", "error 11 at 3-3: expected true, false or null: expected 'true'"},
      {"trUe", "error 11 at 2-3: expected true, false or null: expected 'true'"},
      {"fals", "error 11 at 4-4: expected true, false or null: expected 'false'"},
      {"nul", "error 11 at 3-3: expected true, false or null: expected 'null'"},
      {"nan", "error 11 at 1-2: expected true, false or null: expected 'null'"},
      {"True", "error 1 at 0-1: expected a value"},
  };
  Check(cases);
}

TEST_F(Conformance, BadStrings) {
  Case const cases[] = {
      {"\"abc", "error 8 at 4-4: the string is not closed; note at 0: the string starts here"},
      {"[\"a", "error 8 at 3-3: the string is not closed; note at 1: the string starts here"},
      {"\"ab\\", "error 8 at 4-4: the string is not closed; note at 0: the string starts here"},
      {"\"\\u12", "error 8 at 5-5: the string is not closed; note at 0: the string starts here"},
      {"\"a\nb\"", "error 6 at 2-3: a control character must be escaped in a string: U+000A"},
      {"\"\t\"", "error 6 at 1-2: a control character must be escaped in a string: U+0009"},
      {"\"\x1F\"", "error 6 at 1-2: a control character must be escaped in a string: U+001F"},
      {"\"\0\""sv, "error 6 at 1-2: a control character must be escaped in a string: U+0000"},
      {R"("\x")", R"(error 9 at 2-3: an escape is one of \" \\ \/ \b \f \n \r \t \uXXXX)"},
      {R"("\'")", R"(error 9 at 2-3: an escape is one of \" \\ \/ \b \f \n \r \t \uXXXX)"},
      {R"("\U0041")", R"(error 9 at 2-3: an escape is one of \" \\ \/ \b \f \n \r \t \uXXXX)"},
      {R"("\u12G4")", R"(error 9 at 5-6: expected 4 hexadecimal digits after \u)"},
      {R"("\u")", R"(error 9 at 3-4: expected 4 hexadecimal digits after \u)"},
      // Escaped surrogates come in pairs: a lone half is refused at its
      // escape.
      {R"("\uD800")",
       "error 10 at 1-7: an escaped surrogate must be half of a pair: a high surrogate without a "
       "low one"},
      {R"("a\uDC00")",
       "error 10 at 2-8: an escaped surrogate must be half of a pair: a low surrogate without a "
       "high one"},
      {R"("\uD800\u0041")",
       "error 10 at 1-7: an escaped surrogate must be half of a pair: a high surrogate without a "
       "low one"},
      {R"("\uDBFF\uDBFF")",
       "error 10 at 1-7: an escaped surrogate must be half of a pair: a high surrogate without a "
       "low one"},
      {R"("\uD800\n")",
       "error 10 at 1-7: an escaped surrogate must be half of a pair: a high surrogate without a "
       "low one"},
      {R"("\uD800\uZ")", R"(error 9 at 9-10: expected 4 hexadecimal digits after \u)"},
  };
  Check(cases);
}

// The quote is byte 0, so the first byte of a sequence is at 1. C0, C1 and F5 to FF can begin no
// sequence and are refused themselves. Other lead bytes narrow what may come second: E0 needs A0
// to BF, F0 needs 90 to BF, ED stops at 9F and F4 at 8F, so those rows fail at 2-3. In a sequence
// cut short the culprit is the next byte, even the closing quote; at the end of the text it is an
// empty range, still error 7 and not the unclosed string's error 8.
TEST_F(Conformance, InvalidUtf8IsRefusedAtTheFirstByteThatBreaksIt) {
  Case const cases[] = {
      {"\"\x80\"", "error 7 at 1-2: the text is not valid UTF-8"},
      {"\"\xBF\"", "error 7 at 1-2: the text is not valid UTF-8"},
      // Overlong forms.
      {"\"\xC0\xAF\"", "error 7 at 1-2: the text is not valid UTF-8"},
      {"\"\xC1\xBF\"", "error 7 at 1-2: the text is not valid UTF-8"},
      {"\"\xE0\x80\xAF\"", "error 7 at 2-3: the text is not valid UTF-8"},
      {"\"\xF0\x80\x80\xAF\"", "error 7 at 2-3: the text is not valid UTF-8"},
      // Surrogates and code points past U+10FFFF.
      {"\"\xED\xA0\x80\"", "error 7 at 2-3: the text is not valid UTF-8"},
      {"\"\xF4\x90\x80\x80\"", "error 7 at 2-3: the text is not valid UTF-8"},
      {"\"\xF5\x80\x80\x80\"", "error 7 at 1-2: the text is not valid UTF-8"},
      {"\"\xFF\"", "error 7 at 1-2: the text is not valid UTF-8"},
      // Sequences cut short, by another byte or by the end.
      {"\"\xC3\x28\"", "error 7 at 2-3: the text is not valid UTF-8"},
      {"\"\xE2\x82\"", "error 7 at 3-4: the text is not valid UTF-8"},
      {"\"\xF0\x9F\x98 \"", "error 7 at 4-5: the text is not valid UTF-8"},
      {"\"\xE2\x82", "error 7 at 3-3: the text is not valid UTF-8"},
      {"{\"k\xE9y\":1}", "error 7 at 4-5: the text is not valid UTF-8"},
  };
  Check(cases);
}

}  // namespace
