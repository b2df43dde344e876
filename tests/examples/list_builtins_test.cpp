// SPDX-License-Identifier: MIT
// The builtins of lists and records: what each gives, how each refuses
// what it cannot use, and those that call functions back doing so on the
// run, with its traces and budgets.
#include <string>
#include <vector>

#include "record.h"

namespace {

using qn_test::Case;

class ListBuiltinsTest : public qn_test::TableTest {};

TEST_F(ListBuiltinsTest, TextsBecomeListsAndBack) {
  Expect({
      {"print split(\"a,b,,c\", \",\"), split(\"\", \",\"), split(\"abc\", \"abc\"), "
       "split(\"a--b\", \"--\");",
       "[\"a\", \"b\", \"\", \"c\"] [\"\"] [\"\", \"\"] [\"a\", \"b\"]\n"},
      // Items that are no texts as print writes them.
      {"print join(split(\"a b\", \" \"), \", \"), join(range(0), \"-\") == \"\", "
       "join(map(range(3), fn (i) => if i == 0 then 1 else if i == 1 then true else range(2)), "
       "\"\");",
       "a, b true 1true[0, 1]\n"},
      {"print chars(\"h\xC3\xA9!\"), chars(\"\"), get(chars(\"\\u{1F600}x\"), 1);",
       "[\"h\", \"\xC3\xA9\", \"!\"] [] x\n"},
      {"print reverse(\"h\xC3\xA9llo\"), reverse(map(range(3), fn (i) => if i == 1 then range(2) "
       "else i)), reverse(range(0)), reverse(\"\") == \"\";",
       "oll\xC3\xA9h [2, [0, 1], 0] [] true\n"},
      {"let text = \"one two  three\"; print join(split(text, \" \"), \" \") == text;", "true\n"},
      // More distinct pieces than a split remembers, and pieces too long to
      // look up.
      {"let text = join(map(range(9000), fn (i) => str(i % 6000) + slice(\"-\" + str(i), 0, "
       "i % 50)), \" \");\nlet words = split(text, \" \");\n"
       "print len(words), join(words, \" \") == text, words[8999], words[6001], "
       "len(filter(words, fn (w) => w == \"7-7\"));",
       "9000 true 2999-8999 1- 1\n"},
  });
}

TEST_F(ListBuiltinsTest, RangesAndLookups) {
  Expect({
      {"print range(4), range(2, 5), range(0), range(-3), range(5, 2), range(-2, 1);",
       "[0, 1, 2, 3] [2, 3, 4] [] [] [] [-2, -1, 0]\n"},
      // Items equal as == sees them: lists by their items, -0 as 0.
      {"print has(split(\"1 a\", \" \"), \"a\"), has(map(range(2), fn (i) => range(i)), "
       "range(1)), has(range(0), 1), has(range(1), -0), has(range(2), \"1\");",
       "true true false true false\n"},
      {"print get(range(3), 0), get(range(3), -1), get(range(3), 3, \"none\"), "
       "get(range(3), -4, 0);",
       "0 2 none 0\n"},
  });
}

TEST_F(ListBuiltinsTest, RecordsByTheirKeys) {
  Expect({
      {"let r = {b: 1, a: [2], \"c d\": true};\n"
       "print keys(r), values(r), keys({}), values({});\n"
       "print has(r, \"a\"), has(r, \"z\"), has(r, 1), has({}, \"a\");\n"
       "print get(r, \"b\"), get(r, \"z\", 0), get(r, \"c d\");\n"
       "print set(r, \"b\", 5), set(r, \"new\", \"x\"), r;\n"
       "print set({}, \"k\", {}), len(set(set({}, \"a\", 1), \"a\", 2));",
       "[\"b\", \"a\", \"c d\"] [1, [2], true] [] []\n"
       "true false false false\n"
       "1 0 true\n"
       "{\"b\": 5, \"a\": [2], \"c d\": true} {\"b\": 1, \"a\": [2], \"c d\": true, "
       "\"new\": \"x\"} {\"b\": 1, \"a\": [2], \"c d\": true}\n"
       "{\"k\": {}} 1\n"},
      {"print get({a: 1}, \"b\");", "1:7: error 520: 'get' finds no field \"b\" in the record\n"},
      {"print get({a: 1}, 1, 0);",
       "1:7: error 502: 'get' needs a string as 'key' of a record, not num\n"},
      {"print set({a: 1}, 2, 3);",
       "1:7: error 502: 'set' needs a string as 'key' of a record, not num\n"},
      {"print set([1], 1, 0);", "1:7: error 520: 'set' finds no item 1 in a list of 1\n"},
      {"print set([1], -2, 0);", "1:7: error 520: 'set' finds no item -2 in a list of 1\n"},
      {"print set([1], \"0\", 0);",
       "1:7: error 502: 'set' needs a number as 'key' of a list, not str\n"},
      {"print set([1], 0.5, 0);", "1:7: error 520: 'set' needs a whole number as 'key', not 0.5\n"},
      {"print keys([1]);", "1:7: error 502: 'keys' needs a record, not list\n"},
  });
}

TEST_F(ListBuiltinsTest, FunctionsAreCalledBackForEachItem) {
  Expect({
      {"print map(range(4), fn (x) => x * x), map(range(0), fn (x) => x), "
       "map(split(\"a b\", \" \"), upper), map(map(range(2), fn (x) => x - 1.5), floor);",
       "[0, 1, 4, 9] [] [\"A\", \"B\"] [-2, -1]\n"},
      {"print filter(range(10), fn (n) => n % 3 == 0), filter(range(0), fn (x) => false);",
       "[0, 3, 6, 9] []\n"},
      {"print fold(range(5), 0, fn (a, x) => a + x), fold(range(0), \"init\", fn (a, x) => a), "
       "fold(split(\"a b c\", \" \"), \"\", fn (a, x) => x + a);",
       "10 init cba\n"},
      // Closures carry what they captured into the call back.
      {"fn scale(xs, k) = map(xs, fn (x) => x * k); print scale(range(3), 10);", "[0, 10, 20]\n"},
      // Once for each item, in order.
      {"print map(range(2), fn (x) => { print \"at\", x; x });", "at 0\nat 1\n[0, 1]\n"},
      {"print sort(range(3), fn (x) => { print \"key\", x; 0 - x });",
       "key 0\nkey 1\nkey 2\n[2, 1, 0]\n"},
  });
}

TEST_F(ListBuiltinsTest, SortIsStableAndOrdersNumbersOrTexts) {
  Expect({
      {"print sort(map(range(6), fn (i) => i * 7 % 6)), sort(split(\"b B a ab \", \" \")), "
       "sort(range(0)), sort(map(range(4), fn (i) => if i == 1 then sqrt(-1) else 3 - i));",
       "[0, 1, 2, 3, 4, 5] [\"\", \"B\", \"a\", \"ab\", \"b\"] [] [0, 1, 3, nan]\n"},
      // By bytes, as < orders texts: bytes past ASCII after it.
      {"print sort([\"\\u{e9}\", \"z\", \"Z\", \"ab\", \"a\"]), \"z\" < \"\\u{e9}\";",
       "[\"Z\", \"a\", \"ab\", \"z\", \"\xC3\xA9\"] true\n"},
      // Equal keys keep their order: stable.
      {"print sort(split(\"bb a cc d ee\", \" \"), len), "
       "sort(map(range(4), fn (i) => if i % 2 == 0 then 0 else -0)), "
       "sort(map(range(4), fn (i) => if i % 2 == 0 then -0 else 0));",
       "[\"a\", \"d\", \"bb\", \"cc\", \"ee\"] [0, -0, 0, -0] [-0, 0, -0, 0]\n"},
  });
}

// A list that nobody else holds is reused for the result; one that is
// kept anywhere never changes.
TEST_F(ListBuiltinsTest, AListThatIsKeptNeverChanges) {
  Expect({
      {"let xs = map(range(4), fn (i) => 3 - i);\n"
       "print map(xs, fn (x) => x * 10), sort(xs), reverse(xs), xs;\n"
       "print sort(reverse(map(range(3), fn (x) => -x))), xs;",
       "[30, 20, 10, 0] [0, 1, 2, 3] [0, 1, 2, 3] [3, 2, 1, 0]\n[-2, -1, -0] [3, 2, 1, 0]\n"},
      {"fn keep(xs) = { let ys = sort(xs); print xs, ys; ys };\n"
       "print keep(reverse(range(3))), keep(map(range(2), fn (x) => 1 - x));",
       "[2, 1, 0] [0, 1, 2]\n[1, 0] [0, 1]\n[0, 1, 2] [0, 1]\n"},
      // A fold hands its running total on: changed in place when nothing
      // else holds it, copied when the first one is kept.
      {"let start = range(2);\n"
       "print fold(range(3), start, fn (xs, i) => set(xs, 0, i)), start, set(start, -1, \"z\"),\n"
       "  fold(range(3), range(1), fn (xs, i) => set(xs, 0, get(xs, 0) + i)), start;",
       "[2, 1] [0, 1] [0, \"z\"] [3] [0, 1]\n"},
      // Inside a function made by an expression too: its parameters' last
      // uses hand their values on, its captured values stay its own.
      {"let base = [1];\nlet add = fn (x) => { let more = base + [x]; set(more, 0, len(more)) };\n"
       "print add(2), add(3), base, fold([[0], [1]], {}, fn (r, xs) => set(r, str(xs), xs + xs));",
       "[2, 2] [2, 3] [1] {\"[0]\": [0, 0], \"[1]\": [1, 1]}\n"},
      // Pieces that come again are one text, which nobody can tell.
      {"let words = split(\"a b a b\", \" \"); print words, set(words, 0, \"c\"), words, "
       "chars(\"aXa\");",
       "[\"a\", \"b\", \"a\", \"b\"] [\"c\", \"b\", \"a\", \"b\"] "
       "[\"a\", \"b\", \"a\", \"b\"] [\"a\", \"X\", \"a\"]\n"},
      {"let words = split(\"b a c\", \" \"); let sorted = sort(words);\n"
       "print words, sorted, sort(split(\"b a\", \" \"));",
       "[\"b\", \"a\", \"c\"] [\"a\", \"b\", \"c\"] [\"a\", \"b\"]\n"},
  });
}

TEST_F(ListBuiltinsTest, RefuseWhatTheyCannotUse) {
  Expect({
      {"print split(\"a\", \"\");", "1:7: error 520: 'split' cannot split at an empty string\n"},
      {"print sort(map(range(2), fn (i) => if i == 0 then 1 else \"a\"));",
       "1:7: error 502: 'sort' cannot order num and str together\n"},
      {"print sort(map(range(1), fn (i) => true));",
       "1:7: error 502: 'sort' orders numbers or strings, not bool\n"},
      {"print sort(range(2), fn (x) => range(x));",
       "1:7: error 502: 'sort' orders numbers or strings, not list\n"},
      {"print filter(range(1), fn (x) => 1);",
       "1:7: error 502: 'filter' needs a function that gives a bool, not num\n"},
      {"print range(1.5);", "1:7: error 520: 'range' needs a whole number as 'a', not 1.5\n"},
      {"print range(0, 1 / 0 - 1 / 0);", "1:16: error 500: division by zero\n"},
      {"print range(0, 1e300);",
       "1:7: error 10: out of memory: the run would hold more than its budget of 1024 MiB\n"},
      {"print get(range(1), 1);", "1:7: error 520: 'get' finds no item 1 in a list of 1\n"},
      {"print get(range(1), 0.5, 0);",
       "1:7: error 520: 'get' needs a whole number as 'key', not 0.5\n"},
      {"fn g(xs, k) = get(xs, k); print g(range(1), \"0\");",
       "1:15: error 502: 'get' needs a number as 'key' of a list, not str\n"
       "1:33: note: called from here\n"},
      {"print map(range(1), fn (a, b) => a), fold(range(0), 0, fn (a) => a), "
       "sort(range(0), fn () => 1);",
       "1:21: error 404: 'map' needs a function of 1 parameter as 'f', not of 2\n"
       "1:56: error 404: 'fold' needs a function of 2 parameters as 'f', not of 1\n"
       "1:85: error 404: 'sort' needs a function of 1 parameter as 'key', not of 0\n"},
      {"fn use(f) = map(range(1), f); print use(fn (a, b) => a);",
       "1:13: error 502: 'map' needs a function of 1 parameter as 'f', not of 2\n"
       "1:37: note: called from here\n"},
      {"print map(1, len), keys(\"a\"), join(\"ab\", \"\"), reverse(1), map(range(1), 2), "
       "has(1, 1), sort(\"ba\");",
       "1:11: error 404: 'map' needs a list as 'xs', not num\n"
       "1:25: error 404: 'keys' needs a record, not str\n"
       "1:36: error 404: 'join' needs a list as 'xs', not str\n"
       "1:55: error 404: 'reverse' needs a string or a list, not num\n"
       "1:73: error 404: 'map' needs a function as 'f', not num\n"
       "1:81: error 404: 'has' needs a list or a record as 'xs', not num\n"
       "1:93: error 404: 'sort' needs a list as 'xs', not str\n"},
  });
}

TEST_F(ListBuiltinsTest, AFaultInAFunctionCalledBackIsTracedThroughTheBuiltin) {
  Expect({
      // A fold's running total, handed on, is given back when the call
      // fails (every record here checks that the account is back where it
      // started), also when the function is a builtin.
      {"print fold(range(3), [0], fn (acc, x) => if x == 2 then 1 / 0 else acc + [x]);",
       "1:57: error 500: division by zero\n1:7: note: called from here\n"},
      {"print fold(split(\"b a\", \" \"), \"ab\", find);",
       "1:7: error 502: 'find' needs a string as 's', not num\n"},
      {"fn inverse(x) = 1 / x;\nprint map(range(2), inverse);",
       "1:17: error 500: division by zero\n2:7: note: called from here\n"},
      // Not a tail call inside the closure, so that its frame stays.
      {"fn deep(n) = if n == 0 then 1 / 0 else fold(range(1), 0, fn (a, x) => 1 + deep(n - 1));\n"
       "print deep(2);",
       "1:29: error 500: division by zero\n"
       "1:75: note: called from here\n"
       "1:40: note: called from here\n"
       "1:75: note: called from here\n"
       "1:40: note: called from here\n"
       "2:7: note: called from here\n"},
  });
}

TEST_F(ListBuiltinsTest, ListsPastTheMemoryBudgetAreRefused) {
  memory_budget_ = "1048576";
  Expect({
      {"print get(range(100000), 0);",
       "1:11: error 10: out of memory: the run would hold more than its budget of 1 MiB\n"},
      // Where the function called back asked for more.
      {"let xs = range(30000); print get(map(xs, fn (x) => str(x)), 0);",
       "1:52: error 10: out of memory: the run would hold more than its budget of 1 MiB\n"
       "1:34: note: called from here\n"},
  });
}

}  // namespace
