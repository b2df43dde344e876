#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails when a tracked C++ source or header differs from what clang-format
# makes of it under the root .clang-format, and lists the files that do.
# Run `clang-format -i FILE...` on them to fix.
# Needs git and clang-format (scripts/install-deps.sh --ci installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
fail() {
  echo "check-format: $*" >&2
  exit 1
}
for tool in git clang-format; do
  command -v "$tool" >/dev/null 2>&1 ||
    fail "$tool is not installed (scripts/install-deps.sh --ci installs it)"
done
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || fail "$(pwd) is not a git checkout"
mapfile -t files < <(git ls-files '*.cpp' '*.h')
((${#files[@]} > 0)) || fail "git lists no C++ file in $(pwd)"
# A file that clang-format cannot read at all is not a style problem.
clang-format --dump-config >/dev/null || fail "clang-format cannot read .clang-format"
bad=()
for f in "${files[@]}"; do
  if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then
    bad+=("$f")
  fi
done
if ((${#bad[@]})); then
  printf 'not in clang-format style:\n' >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
printf 'clang-format: %d files in style\n' "${#files[@]}"
