#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Neovim, headless, as quon-lsp's client (neovim.lua): opens a copy of
examples/samples/error.qn and checks the diagnostics and the definition that
Neovim itself received. Exits 77 (skipped) when Neovim is not installed.

    neovim_test.py QUON_LSP SAMPLES_DIR
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile


def main():
    server, samples = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    nvim = shutil.which("nvim")
    if not nvim:
        print("Neovim is not installed (scripts/install-deps.sh --optional installs it): "
              "skipped")
        return 77
    here = os.path.dirname(os.path.abspath(__file__))
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "error.qn")
        shutil.copyfile(os.path.join(samples, "error.qn"), source)
        results = os.path.join(folder, "results.json")
        environment = dict(os.environ, QUON_LSP=server, QUON_LSP_RESULTS=results,
                           XDG_STATE_HOME=folder, XDG_DATA_HOME=folder, XDG_CACHE_HOME=folder)
        run = subprocess.run(
            [nvim, "--headless", "--clean", "-n", "-u", os.path.join(here, "neovim.lua"),
             source], cwd=folder, env=environment, stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
        if not os.path.exists(results):
            print("Neovim wrote no results:\n" + run.stdout.decode("utf-8", "replace"))
            return 1
        with open(results, encoding="utf-8") as text:
            got = json.load(text)
        expected = {
            "diagnostics": [
                {"line": 2, "column": 18, "end_line": 2, "end_column": 21,
                 "message": "unknown name 'nam'", "source": "Qn", "code": 300},
                {"line": 3, "column": 6, "end_line": 3, "end_column": 14,
                 "message": "'-' needs two numbers, not str and num", "source": "Qn",
                 "code": 400},
                {"line": 6, "column": 6, "end_line": 6, "end_column": 14,
                 "message": "'twice' takes 2 arguments, not 1", "source": "Qn", "code": 401},
                {"line": 7, "column": 9, "end_line": 7, "end_column": 13,
                 "message": "the condition of 'if' must be a bool, not str", "source": "Qn",
                 "code": 403},
            ],
            "definition": {"uri": "file://" + source,
                           "range": {"start": {"line": 5, "character": 3},
                                     "end": {"line": 5, "character": 8}}},
        }
        if got != expected:
            print("Neovim received:\n" + json.dumps(got, indent=1, sort_keys=True) +
                  "\nexpected:\n" + json.dumps(expected, indent=1, sort_keys=True))
            return 1
        print("Neovim showed the diagnostics and found the definition")
        return 0


if __name__ == "__main__":
    sys.exit(main())
