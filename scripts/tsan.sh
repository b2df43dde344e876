#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the library and the threads test alone with clang++ and
# ThreadSanitizer into build-tsan and runs the test: eight threads whose calls
# into the library are serialised by one mutex must run without a report.
#   scripts/tsan.sh
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
for tool in cmake ninja clang++; do
  command -v "$tool" >/dev/null 2>&1 ||
    { echo "$(basename "$0"): $tool is not installed (it needs cmake, ninja-build, clang and libclang-rt-14-dev; scripts/install-deps.sh --ci)" >&2; exit 1; }
done
runtimes=$(clang++ -print-runtime-dir)
compgen -G "$runtimes/libclang_rt.tsan*" >/dev/null ||
  { echo "$(basename "$0"): clang's sanitizer runtimes are not in $runtimes (the Debian package libclang-rt-14-dev; scripts/install-deps.sh --ci)" >&2; exit 1; }
build=${QUON_TSAN_BUILD:-$here/build-tsan}
flags="-fsanitize=thread -fno-omit-frame-pointer"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUON_BUILD_EXAMPLES=OFF -DQUON_BUILD_BENCHMARKS=OFF \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
  -DCMAKE_SHARED_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$build" --target quon_threads_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
  "$build/tests/threads/quon_threads_tests"
