// SPDX-License-Identifier: MIT
// Qn's lists and records, as tables of program and expected record (see
// record.h): literals, reading, updating, membership, comprehensions, and
// that no update is ever seen through another name of the old value.
#include <string>
#include <vector>

#include "record.h"

namespace {

using qn_test::Case;

// Runs small Qn programs that build, read, compare and update lists and records, and compares what
// they print or report with an exact text. The fixture adds nothing to its base, whose Expect
// takes each table of programs and expected records. A reported error starts with its line and
// column, so a change of spacing inside a program can change the expected numbers too. Most tables
// put working programs first and faults after them.
class DataTest : public qn_test::TableTest {};

// A string is quoted inside a list or record but printed bare on its own. The length 8 is that of
// the text {"a": 1}, spaces included, while json writes no spaces.
TEST_F(DataTest, LiteralsPrintAsTheyAreWritten) {
  // The repeated field is reported at its second name, column 20, not at the brace.
  Expect({
      {"print [1, \"a\", true, [2, []]], [];", "[1, \"a\", true, [2, []]] []\n"},
      {"print {name: \"Ada\", \"any key\": 2, inner: {}}, {};",
       "{\"name\": \"Ada\", \"any key\": 2, \"inner\": {}} {}\n"},
      {"print str([\"q\\\"\"]) + \"!\", len(str({a: 1}));", "[\"q\\\"\"]! 8\n"},
      {"fn f(x) = x; print [f, len], {f: f};", "[fn f(x), fn len(...)] {\"f\": fn f(x)}\n"},
      {"print json([1, \"x\", {a: [true]}, {}]);", "[1,\"x\",{\"a\":[true]},{}]\n"},
      {"print json([2 * 1e308]);", "1:7: error 502: 'json' cannot write infinity or nan\n"},
      {"print {a: 1, b: 2, a: 3};", "1:20: error 301: field 'a' is given twice\n"},
  });
}

// What follows the brace decides: a name or string with a colon after it, or a closing brace,
// makes a record, and anything else makes a block. So { "a" } is a block whose value is the
// string, and a comment between brace and field changes nothing.
TEST_F(DataTest, ABraceOpensARecordOnlyBeforeAFieldOrAClosingBrace) {
  // The messages show which way the brace was read. In {a 1} no colon follows the name, so it is a
  // block and ';' or '}' may come next; in {a: 1 b: 2} the record is already open and only '}' is
  // named.
  Expect({
      {"print { 1 }, {}, {a: 1}, { \"k\" : 2 }, { # note\n b: 3 };",
       "1 {} {\"a\": 1} {\"k\": 2} {\"b\": 3}\n"},
      {"let a = 5; print { a }, { \"a\" };", "5 a\n"},
      {"print { let x = 1; {x: x} };", "{\"x\": 1}\n"},
      {"print {a 1};", "1:10: error 200: expected ';' or '}', found '1'\n"},
      {"print {a: 1 b: 2};", "1:13: error 200: expected '}', found 'b'\n"},
      {"print {1: 2};", "1:9: error 200: expected ';' or '}', found ':'\n"},
      {"print [1, 2;", "1:12: error 200: expected ']', found ';'\n"},
      {"print [1][];", "1:11: error 200: expected an expression, found ']'\n"},
      {"print [1][0:1:2];", "1:14: error 200: expected ']', found ':'\n"},
      {"print [x for x in [1] if];", "1:25: error 200: expected an expression, found ']'\n"},
      {"print {a: 1} with {\"b\" 2};", "1:24: error 200: expected ':', found '2'\n"},
      {"print {a: };", "1:11: error 200: expected an expression, found '}'\n"},
      {"let for = 1;", "1:5: error 200: expected a name after 'let', found 'for'\n"},
  });
}

// Indexes count from 0, and a negative one is a fault rather than a count from the end. A slice
// leaves out its end and may start at the length: xs[3:] of three items is empty, while [0:4] is
// out of range.
TEST_F(DataTest, IndexingAndSlicing) {
  // Strings are indexed by character, not by byte: é takes two bytes in UTF-8, yet s[1:3] gives él
  // and s[1:] has length 4. The faults point to column 7, where the indexed value starts, not to
  // the bracket.
  Expect({
      {"let xs = [10, 20, 30]; print xs[0], xs[2], xs[1 + 1], [[1, 2]][0][1];", "10 30 30 2\n"},
      {"let xs = [1, 2, 3]; print xs[1:], xs[:2], xs[1:2], xs[:], xs[3:], xs[1:1];",
       "[2, 3] [1, 2] [2] [1, 2, 3] [] []\n"},
      {"let s = \"h\\u{e9}llo\"; print s[1], s[1:3], s[:0], s[4:], len(s[1:]);", "é él  o 4\n"},
      {"let r = {a: 1, \"b c\": 2}; let k = \"b c\"; print r[\"a\"], r[k];", "1 2\n"},
      {"print [1, 2][2];", "1:7: error 510: index 2 is out of range for a list of 2 items\n"},
      {"print [1][-1];", "1:7: error 510: index -1 is out of range for a list of 1 item\n"},
      {"print [1, 2][0.5];", "1:7: error 510: index 0.5 is not an integer\n"},
      {"print [1, 2][\"0\"];", "1:7: error 502: an index of a list is a number, not str\n"},
      {"print \"ab\"[2];",
       "1:7: error 510: index 2 is out of range for a string of 2 characters\n"},
      {"print [1, 2, 3][2:1];", "1:7: error 510: a slice ends before it starts\n"},
      {"print [1, 2, 3][0:4];", "1:7: error 510: index 4 is out of range for a list of 3 items\n"},
      {"print {a: 1}[1];", "1:7: error 502: a record's key is a string, not num\n"},
      {"print {a: 1}[\"b\"];", "1:7: error 511: the record has no field 'b'\n"},
      {"print 5[0];", "1:7: error 502: '[]' reads a list, a string or a record, not num\n"},
      {"print 5[0:1];", "1:7: error 502: a slice is taken of a list or a string, not num\n"},
      {"fn at(xs, i) = xs[i];\nprint at([1], 3);",
       "1:16: error 510: index 3 is out of range for a list of 1 item\n"
       "2:7: note: called from here\n"},
  });
}

// A field can be read from any expression, such as a call or a literal, and mixed with indexes. A
// value of the wrong kind gives error 502, a missing field 511, and an unknown first name 300.
TEST_F(DataTest, FieldsOfAnyValue) {
  // The dot must touch the name after it. In the last program the lone dot is reported and reading
  // goes on, so the name left behind gives a second error.
  Expect({
      {"let r = {a: {b: [1, {c: 2}]}}; print r.a.b[1].c, r.a.b;", "2 [1, {\"c\": 2}]\n"},
      {"fn person(n) = {name: n}; print person(\"Ada\").name, {x: 1}.x;", "Ada 1\n"},
      {"fn f(r) = r.name; print f({name: 1});", "1\n"},
      {"let r = {a: 1}; print r.b;", "1:23: error 511: the record has no field 'b'\n"},
      {"let n = 1; print n.a;", "1:18: error 502: '.a' reads a field of a record, not num\n"},
      {"print [1].len;", "1:7: error 502: '.len' reads a field of a record, not list\n"},
      {"print nope.a;",
       "1:7: error 300: unknown name 'nope': a dotted name reads the fields of an imported "
       "value\n"},
      {"print {a: 1}.;", "1:13: error 100: unexpected character '.'\n"},
      {"print {a: 1}. a;",
       "1:13: error 100: unexpected character '.'\n"
       "1:15: error 200: expected ';', found 'a'\n"},
  });
}

// Adding a string to a list joins texts, in either order, but adding a number to a list is a
// fault: one item is appended as [x]. On a record, 'in' looks at the field names, not at their
// values.
TEST_F(DataTest, JoiningListsAndMembership) {
  // 'in' ranks with the comparisons, so it does not chain with ==. It binds looser than + and
  // tighter than not: the last program reads as not (1 in [2]) and (1 + 1) in [2].
  Expect({
      {"print [1] + [2, 3], [] + [], [1] + \"a\", \"a\" + [1];", "[1, 2, 3] [] [1]a a[1]\n"},
      {"print [1] + 2;", "1:7: error 502: '+' adds numbers or joins strings, not list and num\n"},
      {"print 2 in [1, 2], [1] in [[1]], 3 in [], \"b\" in {b: 1}, \"c\" in {b: 1};",
       "true true false true false\n"},
      {"print \"ll\" in \"hello\", \"\" in \"\", \"x\" in \"hello\";", "true true false\n"},
      {"print 1 in {a: 1};", "1:7: error 502: 'in' looks for a string in a rec, not num\n"},
      {"print 1 in 2;", "1:7: error 502: 'in' looks in a list, a record or a string, not num\n"},
      {"print 1 in [1] == true;",
       "1:16: error 200: comparisons do not chain: join them with 'and'\n"},
      {"print not 1 in [2], 1 + 1 in [2];", "true true\n"},
  });
}

// The order of a record's fields does not count, but the kinds of values do: [1] differs from
// ["1"] and {} from []. Zero and -0 are equal inside lists as well. Functions are the exception to
// content: f equals itself but not g, though their bodies are the same.
TEST_F(DataTest, EqualityIsByContent) {
  Expect({
      {"print [1, [2, \"a\"]] == [1, [2, \"a\"]], [1] == [1, 2], [1] == [\"1\"], [] == [];",
       "true false false true\n"},
      {"print {a: 1, b: [2]} == {b: [2], a: 1}, {a: 1} == {a: 2}, {a: 1} == {b: 1};",
       "true false false\n"},
      {"print {} == [], [1] != [1], {a: 1} != {a: 1, b: 2}, [0 / 1] == [-0];",
       "false false true true\n"},
      {"fn f() = 1; fn g() = 1; print [f] == [f], [f] == [g];", "true false\n"},
  });
}

// A replaced field keeps its place and a new one goes to the end: b stays second and c follows it.
// Printing r afterwards shows that the old record is unchanged.
TEST_F(DataTest, UpdatesMakeANewRecord) {
  // A field may repeat one of the old record, which is how it is replaced, but not another field
  // of the same update.
  Expect({
      {"let r = {a: 1, b: 2}; print r with {b: 3, c: 4}, r;",
       "{\"a\": 1, \"b\": 3, \"c\": 4} {\"a\": 1, \"b\": 2}\n"},
      {"print {a: 1} with {}, {} with {\"x y\": [1]};", "{\"a\": 1} {\"x y\": [1]}\n"},
      {"print 1 with {a: 1};", "1:7: error 502: 'with' updates a record, not num\n"},
      {"print {a: 1} with {b: 1, b: 2};", "1:26: error 301: field 'b' is given twice\n"},
      {"print {a: 1} with [1];", "1:19: error 200: expected '{' after 'with', found '['\n"},
  });
}

// The leftmost 'for' is the outer loop, and a later one may use the names before it, as range(i,
// 3) does. For x = 1 the condition in the third program keeps only "a", for x = 2 it keeps both
// letters. The loop's name ends with the brackets, so the outer x is still 10.
TEST_F(DataTest, Comprehensions) {
  // A module's own range hides the builtin, and range(-2) is empty rather than a fault. A literal
  // 1 as condition gives error 403, but the same number held in x gives 502, so both forms are
  // kept.
  Expect({
      {"print [x * x for x in [1, 2, 3]], [x for x in [] ];", "[1, 4, 9] []\n"},
      {"print [x for x in [1, 2, 3, 4, 5] if x % 2 == 1];", "[1, 3, 5]\n"},
      {"print [[x, y] for x in [1, 2] for y in [\"a\", \"b\"] if x == 2 or y == \"a\"];",
       "[[1, \"a\"], [2, \"a\"], [2, \"b\"]]\n"},
      {"print [[y for y in xs] for xs in [[1], [2, 3]]];", "[[1], [2, 3]]\n"},
      {"let x = 10; print [x for x in [1]], x;", "[1] 10\n"},
      {"fn squares(xs) = [{n: x, sq: x * x} for x in xs]; print squares([2]);",
       "[{\"n\": 2, \"sq\": 4}]\n"},
      {"print [{ let y = x + 1; y } for x in [1, 2]];", "[2, 3]\n"},
      {"print [i for i in range(4)], [i for i in range(2, 5)], [i for i in range(-2)];",
       "[0, 1, 2, 3] [2, 3, 4] []\n"},
      {"print [[i, j] for i in range(3) for j in range(i, 3) if i != j];",
       "[[0, 1], [0, 2], [1, 2]]\n"},
      {"fn range(n) = [\"own\"]; print [i for i in range(3)];", "[\"own\"]\n"},
      {"print [i for i in range(1.5)];",
       "1:19: error 520: 'range' needs a whole number as 'a', not 1.5\n"},
      {"print [i for i in range(\"a\")];",
       "1:25: error 404: 'range' needs a number as 'a', not str\n"},
      {"print [x for x in 3];", "1:19: error 502: 'for' goes through a list, not num\n"},
      {"print [x for x in [1] if 1];",
       "1:26: error 403: the condition of 'if' must be a bool, not num\n"},
      {"print [x for x in [1] if x];",
       "1:26: error 502: the condition of 'if' must be a bool, not num\n"},
      {"print [y for x in [1]];", "1:8: error 300: unknown name 'y'\n"},
      {"print [x for 1 in [1]];", "1:14: error 200: expected a name after 'for', found '1'\n"},
  });
}

// Values nested deeper than a native stack of frames could go (100,000
// lists: a second under valgrind, for that reason) are written, compared,
// made JSON text of and given back with a flat native stack.
TEST_F(DataTest, DeepValuesTakeAFlatStack) {
  // The second call of nest builds a separate value, so == has to compare all levels. The lengths
  // can be worked out: 100,000 pairs of brackets and the 1 make 200,001. Each record level takes
  // 16 characters with str and 13 with json, plus the digits of n; those digits total 88,894, and
  // the innermost 0 adds one, giving 408,895 and 348,895. The outermost n is 1, so two levels
  // further in it is 3.
  Expect({
      {"fn nest(x, n) = if n == 0 then x else nest([x], n - 1);\n"
       "let d = nest(1, 100000);\n"
       "print len(str(d)), d == nest(1, 100000), len(json(d));",
       "200001 true 200001\n"},
      {"fn nest(x, n) = if n == 0 then x else nest({a: [x], n: n}, n - 1);\n"
       "let d = nest(0, 20000);\n"
       "print len(str(d)), d == nest(0, 20000), d.a[0].a[0].n, len(json(d));",
       "408895 true 3 348895\n"},
  });
}

// A value kept under one name is never changed by an update through
// another, whether the update works in place or on a copy.
TEST_F(DataTest, SharingIsNeverObservable) {
  // Each program keeps the old value reachable in some other way while it is updated: by a
  // caller's name, a local, an enclosing list, a captured name, or a second use in the same
  // expression. For f([7]), growing xs in place at the first + would make the last operand [7, 1]
  // and the result [7, 1, 7, 1] instead of [7, 1, 7]. Likewise, the field old must hold the record
  // with n still 1.
  Expect({
      {"let a = [1]; let b = a + [2]; print a, b;", "[1] [1, 2]\n"},
      {"fn add(xs, x) = xs + [x]; let a = [1]; print add(a, 2), add(a, 3), a;",
       "[1, 2] [1, 3] [1]\n"},
      {"fn grow(acc, i) = if i == 3 then acc else grow(acc + [i], i + 1);\n"
       "let start = [9]; print grow(start, 0), start;",
       "[9, 0, 1, 2] [9]\n"},
      {"fn keep(acc, i) = if i == 2 then acc else { let old = acc; let new = acc + [i];\n"
       "  print old; keep(new, i + 1) };\nprint keep([], 0);",
       "[]\n[0]\n[0, 1]\n"},
      {"fn both(xs) = [xs + [1], xs + [2]]; print both([0]);", "[[0, 1], [0, 2]]\n"},
      {"fn twice(xs) = { let ys = xs + [1]; [ys + [2], ys] }; print twice([]);", "[[1, 2], [1]]\n"},
      {"let r = {a: 1}; let s = r with {a: 2}; let t = s with {b: 3}; print r, s, t;",
       "{\"a\": 1} {\"a\": 2} {\"a\": 2, \"b\": 3}\n"},
      {"fn set(r, v) = r with {v: v}; let base = {v: 0}; print set(base, 1), base;",
       "{\"v\": 1} {\"v\": 0}\n"},
      {"fn step(r, i) = if i == 3 then r else step(r with {n: i}, i + 1);\n"
       "let base = {n: -1}; print step(base, 0), base;",
       "{\"n\": 2} {\"n\": -1}\n"},
      {"let xs = [[1]]; let inner = xs[0]; let more = inner + [2]; print xs, inner, more;",
       "[[1]] [1] [1, 2]\n"},
      {"fn pick(c, xs) = if c then xs + [1] else xs; let a = [0]; print pick(true, a), a;",
       "[0, 1] [0]\n"},
      {"fn g(xs) = xs; fn f(acc) = acc + g(acc); print f([1]), f([]);", "[1, 1] []\n"},
      {"fn f(xs) = xs + [len(xs)] + xs; print f([7]);", "[7, 1, 7]\n"},
      {"fn f(s) = s + str(s); fn t(a) = a + [a == [1]]; print f(\"a\"), t([1]);", "aa [1, true]\n"},
      {"fn f(r) = r with {n: r.n + 1, old: r}; print f({n: 1});",
       "{\"n\": 2, \"old\": {\"n\": 1}}\n"},
      {"fn loop(xs, i) = if i == 0 then xs else loop([x for x in xs] + [i], i - 1);\n"
       "print loop([], 3);",
       "[3, 2, 1]\n"},
      // A function made after an update captures the value from before it.
      {"let c = { let t = {a: 1}; let u = t with {a: 2}; let f = fn () => t; [f, u] };\n"
       "print c[0](), c[1];",
       "{\"a\": 1} {\"a\": 2}\n"},
      {"fn g(xs) = { let ys = xs + [3]; let h = fn (z) => xs + z; h([9]) + ys };\n"
       "print g([1]);",
       "[1, 9, 1, 3]\n"},
  });
}

}  // namespace
