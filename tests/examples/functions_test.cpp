// SPDX-License-Identifier: MIT
// Functions as values: anonymous functions made anywhere, what they capture
// from the code around them, how they print and compare, and the faults of
// calling them, before the run and while it runs; and how calls hand on
// their arguments.
#include <string>
#include <vector>

#include "record.h"

namespace {

using qn_test::Case;

class FunctionsTest : public qn_test::TableTest {};

TEST_F(FunctionsTest, AnonymousFunctionsCaptureWhatTheyUse) {
  Expect({
      // A block's local, a parameter, and both, three functions deep.
      {"print { let k = 3; fn (x) => x + k }(4);", "7\n"},
      {"fn adder(n) = fn (x) => x + n; let add2 = adder(2); print add2(40), adder(1)(1);",
       "42 2\n"},
      {"fn three(a) = { let b = a * 2; fn (c) => { let d = c + 1; fn (e) => a + b + d + e } };"
       " print three(1)(10)(100);",
       "114\n"},
      {"fn three(a) = fn (b) => fn (c) => a + b + c; let one = three(1); let two = one(2);"
       " print two(3), two(30), one(20)(300);",
       "6 33 321\n"},
      // Captured by value, when the function is made.
      {"let s = \"a\"; print { let t = \"b\"; fn (u) => s + t + u }(\"c\");", "abc\n"},
      {"fn make(n) = { let big = \"x\" + n; fn () => big };"
       " fn hold(k) = if k == 0 then 0 else { let f = make(k); hold(k - 1) + len(f()) };"
       " print hold(100);",
       "292\n"},
      // Functions passed, returned, and called where they are made.
      {"fn compose(f, g) = fn (x) => f(g(x)); print compose(fn (x) => x + 1, fn (y) => y * 10)(2);",
       "21\n"},
      {"print (fn (x) => x)(fn (y) => y)(7), (fn () => \"none\")();", "7 none\n"},
      // A named function called through one, and recursion through one.
      {"fn fact(n) = if n <= 1 then 1 else n * fact(n - 1); let f = fn (n) => fact(n);"
       " print f(5);",
       "120\n"},
      {"fn down(n, k) = if n == 0 then \"done\" else k(n - 1);"
       " fn go(n) = down(n, fn (m) => go(m)); print go(1000);",
       "done\n"},
      // Stored in lists and records, and called from there.
      {"let fs = [fn (x) => x + 1, fn (x) => x * 2]; let r = {\"f\": fn (a, b) => a - b};"
       " print fs, map(fs, fn (f) => f(10)), r.f(5, 3), fs[1](4), r;",
       "[fn(x), fn(x)] [11, 20] 2 8 {\"f\": fn(a, b)}\n"},
      // Names inside are looked up innermost first: parameters hide captures.
      {"let x = 1; print (fn (x) => fn (x) => x)(2)(3), { let y = 4; fn (y) => y }(5);", "3 5\n"},
  });
}

// Locals read for the last time move into the registers of a call or of
// other locals, and constants are loaded there; each arrives where it
// belongs, in whatever order and overlap the moves come, in tail position
// and outside it.
TEST_F(FunctionsTest, ArgumentsAndLocalsMoveWhereTheyBelong) {
  Expect({
      {"fn g(a, b, c) = [a, b, c]; fn f(x, y, z) = g(x, y, z); print f([1], 2, \"3\");",
       "[[1], 2, \"3\"]\n"},
      {"fn g(a, b, c) = [a, b, c]; fn f(x, y, z) = g(x, y, z) + [4]; print f([1], 2, \"3\");",
       "[[1], 2, \"3\", 4]\n"},
      {"fn rot(a, b, c, n) = if n == 0 then [a, b, c] else rot(b, c, a, n - 1);"
       " print rot([1], \"2\", 3, 4), rot(1, 2, 3, 3);",
       "[\"2\", 3, [1]] [1, 2, 3]\n"},
      {"fn f(x) = { let y = x; let z = y; z + [1] }; print f([0]);", "[0, 1]\n"},
      {"fn f(a, b) = { let c = b; let d = c; [a, d] }; print f([1], [2]);", "[[1], [2]]\n"},
      // A function calling itself hands on its last argument in place only
      // where nothing reads the old value after: never a wrong value.
      {"fn f(n, acc) = if n == 0 then acc else f(n - 1, acc + [n]); print f(3, []);",
       "[3, 2, 1]\n"},
      {"fn f(n, acc) = if n == 0 then acc else f(n - 1, n * 10 + acc); print f(3, 0);", "60\n"},
      {"fn f(n, acc) = if n == 0 then acc else f(n - 1, acc * 2 - acc * 3 + n); print f(3, 1);",
       "1\n"},
      {"fn f(a, b) = if b == 0 then a else f(b + a, b - 1); print f(0, 3);", "6\n"},
      {"fn f(n, k) = if n == 0 then k else f(n - 1, (fn (x) => x + k)(1)); print f(3, 0);", "3\n"},
      {"fn f(n, acc) = if n == 0 then acc else f(n - 1, acc); print f(3, \"same\");", "same\n"},
      // Constants loaded in a row: numbers, and strings each held once more.
      {"fn g(a, b, c) = a + b + c; let s = g(\"x\", \"y\", \"z\");"
       " print g(1, 2, 3), s, g(\"x\", \"y\", \"z\") == s, [\"x\", \"y\", 1, 2];",
       "6 xyz true [\"x\", \"y\", 1, 2]\n"},
  });
}

TEST_F(FunctionsTest, FunctionValuesPrintAndCompare) {
  Expect({
      {"let f = fn (x) => x; print f, fn () => 1, fn (a, b) => a, str(f) + \"!\";",
       "fn(x) fn() fn(a, b) fn(x)!\n"},
      // The body goes as far as an expression goes.
      {"print fn (x) => x + 1 == 2, 1;", "fn(x) 1\n"},
      // Each evaluation makes a new function.
      {"let f = fn (x) => x; fn make() = fn () => 1;"
       " print f == f, (fn (x) => x) == (fn (x) => x), make() == make(), f != len;",
       "true false false true\n"},
  });
}

TEST_F(FunctionsTest, CallsOfFunctionValuesKeepTheirDiagnostics) {
  Expect({
      {"let f = fn (x) => x; print f(1, 2);", "1:28: error 401: 'f' takes 1 argument, not 2\n"},
      {"print { let n = 1; fn (x) => n(x) }(2);",
       "1:30: error 402: 'n' is a num, not a function\n"},
      {"print 1 + fn (x) => x;",
       "1:7: error 400: '+' adds numbers or joins strings, not num and fn\n"},
      {"print fn () => 1 + -true;", "1:20: error 400: '-' needs a number, not bool\n"},
      {"print fn (x, x) => x;", "1:14: error 301: parameter 'x' is listed twice\n"},
      {"print fn (x) => y;", "1:17: error 300: unknown name 'y'\n"},
      {"print fn (x) = 1;", "1:14: error 200: expected '=>', found '='\n"},
      {"let x = fn (;", "1:13: error 200: expected a parameter name, found ';'\n"},
      {"print { fn f() = 1; 1 };",
       "1:9: error 202: 'fn' is allowed only at the top level of a module\n"},
      // While running: the function a parameter turned out to be is named.
      {"fn k(g) = g(1, 2); print k(fn (x) => x);",
       "1:11: error 503: 'g' is 'fn(x)', which takes 1 argument, not 2\n"
       "1:26: note: called from here\n"},
      {"fn f(x) = fn (y) => x / y; print f(1)(0);",
       "1:21: error 500: division by zero\n1:34: note: called from here\n"},
      {"fn f() = fn (x) => len(x); print f()(2);",
       "1:20: error 502: 'len' needs a string, not num\n1:34: note: called from here\n"},
      {"let f = fn () => g; let h = f(); let g = 1;",
       "1:18: error 504: 'g' has no value yet\n1:29: note: called from here\n"},
  });
}

}  // namespace
