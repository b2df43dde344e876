#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Which entries of an interactive session go on on the next line: the
# plug-in's answer (every error is that the text ended early), not a count of
# brackets. Each case is a session typed through a pipe and what it shows on
# standard output and standard error; the sessions are Qn's unless the case
# names another plug-in.
#   session_entries.py path/to/quon-run
import subprocess
import sys

CASES = [
    # A binding whose value is on the next line.
    ("let x =\n  2\nx * 3\n", "6\n", ""),
    # A trailing operator, in a definition and in an expression.
    ("fn f(a) = a +\n  1\nf(2)\n", "3\n", ""),
    ("print (1 +\n  2)\n", "3\n", ""),
    # A block over lines, a comment at the end of a line that goes on.
    ("fn twice(x) = {\n  x * 2\n}\ntwice(4)\n", "8\n", ""),
    ("let z = # the answer\n  42\nz\n", "42\n", ""),
    # A character that starts no token is an error at once and swallows nothing.
    ("print 1 @\n2 + 2\n", "4\n",
     "<input>:1:9: error 100: unexpected character '@'\nprint 1 @\n        ^\n"),
    # A list and a record over lines.
    ("print [1,\n  2]\n{a:\n 1}\n", "[1, 2]\n{\"a\": 1}\n", ""),
    # A string must close on its line: no later line can finish it.
    ('print "abc\n1\n', "1\n",
     '<input>:1:7: error 101: unterminated string\nprint "abc\n      ^~~~\n'),
    # The entry goes on, then fails for what it says.
    ("print nope +\n  1\n", "",
     "<input>:1:7: error 300: unknown name 'nope'\nprint nope +\n      ^~~~\n"),
    # Another error beside the early end: reported at once.
    ("let = 1; print (2\n3\n", "3\n",
     "<input>:1:5: error 200: expected a name after 'let', found '='\n"
     "let = 1; print (2\n    ^\n"
     "<input>:1:18: error 8: unexpected end of input, expected ')'\n"
     "let = 1; print (2\n                 ^\n"),
    # The end of input while the entry goes on reports where it ended.
    ("let y = (1 +\n", "",
     "<input>:1:13: error 8: unexpected end of input, expected an expression\n"
     "let y = (1 +\n            ^\n"),
    # :quit leaves an entry that goes on behind.
    ("let w =\n:quit\nw\n", "", ""),
    # A plug-in that takes no interactive entries gives code 8 a meaning of
    # its own (JSON's unterminated string): its entries never go on.
    ("\"abc\n[]\n", " {class {Quon::List}} {references {1}} {items {}}\n",
     "<input>:1:5: error 8: the string is not closed\n\"abc\n    ^\n"
     "<input>:1:1: note: the string starts here\n\"abc\n^\n", "quon-json"),
]


def main():
    program = sys.argv[1]
    failures = []
    for entries, stdout, stderr, *plugin in CASES:
        options = ["--plugin", plugin[0]] if plugin else []
        run = subprocess.run([program, *options, "-i"], input=entries, capture_output=True,
                             text=True, timeout=30)
        got = (run.returncode, run.stdout, run.stderr)
        if got != (0, stdout, stderr):
            failures.append(f"entries {entries!r}:\n  expected {(0, stdout, stderr)!r}\n"
                            f"  got      {got!r}")
    if failures:
        raise AssertionError("\n".join(failures))
    print("session entries: ok")


if __name__ == "__main__":
    main()
