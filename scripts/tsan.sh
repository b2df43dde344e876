#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the library and the threads test alone with clang++ and
# ThreadSanitizer into build-tsan and runs the test: eight threads whose calls
# into the library are serialised by one mutex must run without a report.
#   scripts/tsan.sh
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${QUON_TSAN_BUILD:-$here/build-tsan}
flags="-fsanitize=thread -fno-omit-frame-pointer"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUON_BUILD_EXAMPLES=OFF -DQUON_BUILD_BENCHMARKS=OFF \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
  -DCMAKE_SHARED_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$build" --target quon_threads_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
  "$build/tests/threads/quon_threads_tests"
