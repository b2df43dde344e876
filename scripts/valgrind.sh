#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the test suite of a build tree under valgrind's memcheck and fails on
# any error it reports (invalid reads or writes, uses of uninitialised
# values, bad frees, definite or indirect leaks). Each GoogleTest program
# runs once as a whole, and each end-to-end case of the example host runs
# the host on its arguments; the header checks are compilers, not ours.
# quon-lsp's scripted client runs the server under valgrind
# ($QUON_LSP_UNDER), the client itself not. Programs run in parallel, one
# per core.
#   scripts/valgrind.sh            # the tree of `cmake --workflow --preset test`
#   scripts/valgrind.sh build-rel
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
for tool in valgrind python3 ctest; do
  command -v "$tool" >/dev/null 2>&1 ||
    { echo "valgrind.sh: $tool is not installed (scripts/install-deps.sh --ci installs it)" >&2; exit 1; }
done
[[ -f ${1:-$here/build}/CTestTestfile.cmake ]] ||
  { echo "valgrind.sh: ${1:-$here/build} is not a build tree with tests (cmake --workflow --preset test)" >&2; exit 1; }
build=$(cd "${1:-$here/build}" && pwd)
jobs=${QUON_VALGRIND_JOBS:-$(nproc)}
logs=$build/valgrind
rm -rf "$logs"
mkdir -p "$logs"

# Our own allocation functions (the failure sweeps replace operator new and
# malloc in their programs) stay ours; valgrind watches the C library's
# allocator underneath them.
export QUON_VALGRIND_OPTIONS="--error-exitcode=99 --leak-check=full
  --errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect
  --soname-synonyms=somalloc=nouserintercepts --num-callers=30"

# One line per run: a name, a working directory, the environment variable
# to set (or "-"), the standard input (or /dev/null) and the command,
# separated by tabs (the command's words by the unit separator).
ctest --test-dir "$build" --show-only=json-v1 | python3 -c '
import json, sys
seen = set()
for test in json.load(sys.stdin)["tests"]:
    command = test.get("command") or []
    props = {p["name"]: p["value"] for p in test.get("properties", [])}
    where = props.get("WORKING_DIRECTORY", ".")
    setting, stdin = "-", "/dev/null"
    if any(a.startswith("--gtest_filter=") for a in command):
        run, name = [command[0]], command[0].rsplit("/", 1)[-1]
    elif any(a.startswith("-DHOST=") for a in command):
        words = dict(a[2:].split("=", 1) for a in command if a.startswith("-D") and "=" in a)
        arguments = [a.replace("%3B", ";") for a in words.get("ARGS", "").split("|") if a]
        run = [words["HOST"]] + arguments
        setting = words.get("ENV") or "-"
        stdin = words.get("INPUT") or "/dev/null"
        name = test["name"]
    elif test["name"] == "lsp.client":
        run, name, setting = command, test["name"], "QUON_LSP_UNDER=valgrind"
    else:
        continue
    if name in seen:
        continue
    seen.add(name)
    print("\t".join([name, where, setting, stdin, "\x1f".join(run)]))
' >"$logs/runs.txt"

runs=$(wc -l <"$logs/runs.txt")
if ((runs == 0)); then
  echo "valgrind: no test programs found in $build"
  exit 1
fi

# Runs one line of runs.txt; valgrind's exit code 99 means it found errors,
# any other status is the program's own (a host case may end in 1 on
# purpose; the test suite itself has judged those).
check() {
  local name where setting stdin command
  IFS=$'\t' read -r name where setting stdin command <<<"$1"
  local words
  IFS=$'\x1f' read -r -a words <<<"$command"
  local environment=()
  if [[ $setting != - ]]; then
    environment=("$setting")
  fi
  local status=0
  if [[ $setting == QUON_LSP_UNDER=valgrind ]]; then
    # The client fails when a server it started found errors (status 99).
    (cd "$where" && QUON_LSP_UNDER="valgrind $QUON_VALGRIND_OPTIONS --log-file=$logs/lsp.server.%p.log" \
      "${words[@]}" <"$stdin") >"$logs/$name.log" 2>&1 || status=99
  else
    # shellcheck disable=SC2086
    (cd "$where" && env "${environment[@]}" valgrind $QUON_VALGRIND_OPTIONS "${words[@]}" <"$stdin") \
      >"$logs/$name.log" 2>&1 || status=$?
  fi
  if ((status == 99)); then
    echo "FAILED $name (log: $logs/$name.log)"
    return 1
  fi
  echo "clean  $name"
}
export -f check
export logs

echo "valgrind memcheck over $runs programs and host cases, $jobs at a time"
start=$SECONDS
status=0
tr '\n' '\0' <"$logs/runs.txt" | xargs -0 -n 1 -P "$jobs" bash -c 'check "$1"' _ | sort ||
  status=1
if ((status != 0)); then
  for log in "$logs"/*.log; do
    if grep -qE '== (ERROR SUMMARY: [1-9]|[0-9]+ bytes in [0-9]+ blocks are (definitely|indirectly))' "$log"; then
      printf '\n== %s ==\n' "$(basename "$log" .log)"
      grep -E '^==[0-9]+==' "$log" | head -60
    fi
  done
  echo "valgrind found errors"
  exit 1
fi
echo "valgrind: no errors ($((SECONDS - start)) s)"
