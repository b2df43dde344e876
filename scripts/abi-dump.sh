#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Writes the ABI of a libquon.so as abigail XML, in the one form that both
# the recorded baseline and every later check use: only types reachable from
# the public headers, no source locations, no build or corpus paths, and
# type ids by hash, so that the file depends on the library's interface and
# not on where or in which folder it was built.
#   scripts/abi-dump.sh build/src/libquon.so out.abi
set -euo pipefail

library=${1:?usage: abi-dump.sh path/to/libquon.so out.abi}
out=${2:?usage: abi-dump.sh path/to/libquon.so out.abi}
here=$(cd "$(dirname "$0")/.." && pwd)
command -v abidw >/dev/null 2>&1 ||
  { echo "abi-dump: abidw is not installed (the Debian package abigail-tools; scripts/install-deps.sh --ci)" >&2; exit 1; }
[[ -f $library ]] ||
  { echo "abi-dump: no library at $library: build it first (cmake --workflow --preset build)" >&2; exit 1; }

abidw --headers-dir "$here/include" --drop-private-types \
  --no-corpus-path --no-comp-dir-path --no-show-locs --type-id-style hash \
  --out-file "$out" "$library"
# Translation units are named by their source path: keep it relative to the
# source tree.
sed -i "s|path='$here/|path='|g" "$out"
