#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# quon-run's interactive session as a person at a terminal sees it: started
# without arguments on a pseudo-terminal, it shows a prompt, echoes values,
# continues an unfinished entry with a second prompt, prints diagnostics,
# and leaves with status 0 on ":quit" and on the end of input (Ctrl-D).
# Ctrl-C at a prompt drops the entry being typed (whatever the plug-in);
# Ctrl-C while an entry runs stops it with its diagnostic and drops its
# bindings, and the session goes on; Ctrl-C while a program runs outside a
# session stops quon-run with the diagnostic and status 130. Line editing
# (libedit, through quon-run's own editor object) is loaded for a session
# on a terminal, when quon-run has it, and never for the run of a program.
#   session_terminal.py path/to/quon-run
import fcntl
import os
import pty
import select
import struct
import sys
import termios
import time


def session(program, *arguments):
    """Starts `program` on a new terminal of 24 lines of 80 columns."""
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
        environment = dict(os.environ, TERM="dumb")
        os.execve(program, [program, *arguments], environment)
    return pid, fd


def read_until(fd, wanted, seen, timeout=10.0):
    """Reads from the terminal until `wanted` appears after what was seen."""
    deadline = time.monotonic() + timeout
    while wanted not in seen[0]:
        left = deadline - time.monotonic()
        if left <= 0:
            raise AssertionError(f"never saw {wanted!r}; the terminal showed:\n{seen[0]}")
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            try:
                chunk = os.read(fd, 4096).decode("utf-8", "replace")
            except OSError:
                chunk = ""
            if not chunk:
                raise AssertionError(f"the session ended before {wanted!r}:\n{seen[0]}")
            seen[0] += chunk
    at = seen[0].index(wanted) + len(wanted)
    seen[0] = seen[0][at:]


def settle(fd, timeout=2.0):
    """Waits until a line editor has the terminal (no longer in canonical
    mode): a Ctrl-D typed before that, while the terminal is between modes,
    may be lost. Without an editor the terminal stays canonical, and the
    kernel reads Ctrl-D as the end of input itself."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if not termios.tcgetattr(fd)[3] & termios.ICANON:
            return
        time.sleep(0.01)


def finish(pid, fd, seen, timeout=10.0):
    """Waits for the session to end, reading what it still shows."""
    deadline = time.monotonic() + timeout
    while True:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            os.close(fd)
            return os.waitstatus_to_exitcode(status)
        if time.monotonic() > deadline:
            os.kill(pid, 9)
            os.waitpid(pid, 0)
            raise AssertionError(f"the session did not end; the terminal showed:\n{seen[0]}")
        ready, _, _ = select.select([fd], [], [], 0.05)
        if ready:
            try:
                seen[0] += os.read(fd, 4096).decode("utf-8", "replace")
            except OSError:
                pass


def play(fd, seen, steps):
    """Types each step's keys once the terminal is ready for them, then
    reads until the step's answer appears."""
    for typed, wanted in steps:
        if typed:
            if typed.startswith("\x03"):
                settle(fd, 0.3)
            os.write(fd, typed.encode())
        read_until(fd, wanted, seen)


FIB = "fn fib(n) = if n < 2 then n else fib(n - 1) + fib(n - 2)"


def loaded(pid, name):
    """Whether the process `pid` has a file whose name holds `name` mapped;
    None where the system does not tell (no /proc)."""
    try:
        with open(f"/proc/{pid}/maps") as maps:
            return name in maps.read()
    except OSError:
        return None


def has_editor(program):
    """Whether quon-run was built with its line editor's object."""
    libraries = os.path.join(os.path.dirname(program), os.pardir, "lib")
    for _, _, files in os.walk(libraries):
        if "libquon-run-editline.so" in files:
            return True
    return False


def main():
    program = sys.argv[1]

    pid, fd = session(program)
    seen = [""]
    steps = [
        ("", "> "),
        ("6 * 7\n", "42"),
        ("fn twice(x) = {\n", "... "),
        ("  x * 2\n", "... "),
        ("}\n", "> "),
        ("twice(21) + 1\n", "43"),
        ('"\u00e9t\u00e9" + str(len("\u00e9"))\n', '"\u00e9t\u00e91"'),  # UTF-8 typed
        ("nope\n", "error 300: unknown name 'nope'"),
        ("", "^~~~"),
    ]
    play(fd, seen, steps)
    if has_editor(program) and loaded(pid, "libquon-run-editline") is False:
        raise AssertionError("a session on a terminal has no line editor loaded")
    os.write(fd, b":quit\n")
    status = finish(pid, fd, seen)
    if status != 0:
        raise AssertionError(f":quit left with status {status}")

    # Ctrl-C at a prompt, at a continuation prompt and while an entry runs.
    pid, fd = session(program)
    seen = [""]
    play(fd, seen, [
        ("", "> "),
        ("let kept = 5\n", "> "),
        (FIB + "\n", "> "),
        ("let lost = ", "lost = "),
        ("\x03", "> "),  # what was typed is dropped: the next line is alone
        ("7\n", "7"),
        ("fn g(a) = a +\n", "... "),
        ("\x03", "> "),
        ("g\n", "error 300: unknown name 'g'"),
        ("", "> "),
        ("let big = { print \"running\"; fib(70) }\n", "running\r\n"),
    ])
    play(fd, seen, [
        ("\x03", "error 509: interrupted"),
        ("", "note: called from here"),
        ("", "> "),
        ("big\n", "error 300: unknown name 'big'"),
        ("", "> "),
        ("kept + 1\n", "6"),
        ("", "> "),
    ])
    os.write(fd, b":quit\n")
    status = finish(pid, fd, seen)
    if status != 0:
        raise AssertionError(f"the session left with status {status} after Ctrl-C")

    # A plug-in without the interrupt entry point: Ctrl-C at a prompt still
    # drops the line, which is the host's own.
    pid, fd = session(program, "--plugin", "quon-sums", "-i")
    seen = [""]
    play(fd, seen, [
        ("", "> "),
        ("1 + ", "1 + "),
        ("\x03", "> "),
        ("3 + 4\n", "7"),
        ("", "> "),
    ])
    os.write(fd, b":quit\n")
    status = finish(pid, fd, seen)
    if status != 0:
        raise AssertionError(f"the sums session left with status {status} after Ctrl-C")

    # Ctrl-C while a program runs, outside a session.
    pid, fd = session(program, "-e", FIB + "; print \"running\"; print fib(70);")
    seen = [""]
    read_until(fd, "running", seen)
    for name in ("libquon-run-editline", "libedit"):
        if loaded(pid, name):
            raise AssertionError(f"the run of a program loaded {name}")
    os.write(fd, b"\x03")
    read_until(fd, "error 509: interrupted", seen)
    read_until(fd, "note: called from here", seen)
    status = finish(pid, fd, seen)
    if status != 130:
        raise AssertionError(f"Ctrl-C in a run left with status {status}, not 130")

    pid, fd = session(program)
    seen = [""]
    read_until(fd, "> ", seen)
    settle(fd)
    os.write(fd, b"\x04")  # Ctrl-D: the end of input
    status = finish(pid, fd, seen)
    if status != 0:
        raise AssertionError(f"the end of input left with status {status}")
    print("terminal session: ok")


if __name__ == "__main__":
    main()
