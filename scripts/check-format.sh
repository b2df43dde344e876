#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails when a tracked C++ source or header differs from what clang-format
# makes of it under the root .clang-format, and lists the files that do.
# Run `clang-format -i FILE...` on them to fix.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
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
