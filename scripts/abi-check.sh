#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Compares the ABI of a build of libquon.so with the baseline recorded in
# abi/libquon.abi and fails on any difference: a plug-in built against one
# build must keep working with the next, so every change of the exported
# interface (removed, added or changed functions, variables, types, vtables
# or layouts) must be meant and recorded with scripts/abi-update.sh in the
# same commit. Build it with the default preset, as the baseline was.
#   scripts/abi-check.sh build/src/libquon.so
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
library=${1:-$here/build/src/libquon.so}
baseline=$here/abi/libquon.abi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [[ ! -f $baseline ]]; then
  echo "no ABI baseline in abi/libquon.abi: run scripts/abi-update.sh" >&2
  exit 1
fi
command -v abidiff >/dev/null 2>&1 ||
  { echo "abi-check: abidiff is not installed (the Debian package abigail-tools; scripts/install-deps.sh --ci)" >&2; exit 1; }
"$here/scripts/abi-dump.sh" "$library" "$work/current.abi"

status=0
abidiff --no-show-locs --harmless "$baseline" "$work/current.abi" >"$work/report" || status=$?
if ((status != 0)); then
  cat "$work/report"
  echo
  echo "The ABI of $library differs from abi/libquon.abi (abidiff status $status)."
  echo "If the change is meant, record it: scripts/abi-update.sh, and commit abi/libquon.abi."
  exit 1
fi
echo "ABI of $(basename "$library") matches abi/libquon.abi"
