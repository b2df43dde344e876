#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Records the ABI of the library in abi/libquon.abi, as the `default` preset
# builds it (the build that CI checks: RelWithDebInfo with g++, into build/).
# Run it when a change of the exported interface is meant, and commit the
# baseline with that change.
#   scripts/abi-update.sh
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
command -v cmake >/dev/null 2>&1 || { echo "abi-update: cmake is not installed" >&2; exit 1; }
cmake --preset default >/dev/null
cmake --build --preset default --target quon
mkdir -p abi
scripts/abi-dump.sh build/src/libquon.so abi/libquon.abi
echo "ABI baseline written to abi/libquon.abi from build/src/libquon.so"
