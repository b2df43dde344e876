#!/usr/bin/env bash
# Records the ABI of the library as built by the default preset (the build
# that CI checks) in abi/libquon.abi. Run it when a change of the exported
# interface is meant, and commit the baseline with that change.
#   cmake --workflow --preset build && scripts/abi-update.sh
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
library=${1:-$here/build/src/libquon.so}
mkdir -p "$here/abi"
"$here/scripts/abi-dump.sh" "$library" "$here/abi/libquon.abi"
echo "ABI baseline written to abi/libquon.abi from $library"
