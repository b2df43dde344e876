#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the library, the examples (the Qn plug-in and its hosts) and the
# test suite against other forms of the standard library, and runs the whole
# suite, the allocation-failure sweeps included, in each:
#   debug       g++ with -D_GLIBCXX_DEBUG (checked iterators and containers)
#   assertions  g++ with -D_GLIBCXX_ASSERTIONS (checked preconditions)
#   libc++      clang++ -stdlib=libc++, when libc++ is installed
#               (scripts/install-deps.sh --optional); skipped with a message
#               otherwise
# With no configuration named, all three, each into build-stdlib-<name>.
# Benchmarks are left out: Google Benchmark from Debian is built against
# the plain libstdc++.
#
# GoogleTest's containers cross the boundary between its library and the
# test programs, so a build that changes their layout (_GLIBCXX_DEBUG) or
# the standard library itself (libc++) cannot link Debian's libgtest, which
# is built against the plain libstdc++: those builds compile GoogleTest from
# Debian's source package (googletest, in /usr/src/googletest) with the same
# flags first. _GLIBCXX_ASSERTIONS changes no layout and links Debian's.
#   scripts/standard-libraries.sh
#   scripts/standard-libraries.sh libc++
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
for tool in cmake ninja ctest g++; do
  command -v "$tool" >/dev/null 2>&1 ||
    { echo "standard-libraries.sh: $tool is not installed (scripts/install-deps.sh --ci installs it)" >&2; exit 1; }
done
jobs=${QUON_STDLIB_JOBS:-$(nproc)}
googletest_source=${QUON_GOOGLETEST_SOURCE:-/usr/src/googletest}

# Builds GoogleTest from source into `$1` with compiler `$2` and flags `$3`,
# and installs it under `$1/install`.
build_googletest() {
  local build=$1 compiler=$2 flags=$3
  if [[ ! -f $googletest_source/CMakeLists.txt ]]; then
    echo "GoogleTest's sources are missing from $googletest_source (Debian: googletest)" >&2
    exit 1
  fi
  cmake -S "$googletest_source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_INSTALL_PREFIX="$build/install" >/dev/null
  cmake --build "$build" -j "$jobs" >/dev/null
  cmake --install "$build" >/dev/null
}

# Builds the project into `$2` with compiler `$3` and flags `$4`, against
# GoogleTest built with the same flags when `$5` is "own", and runs its tests.
check() {
  local name=$1 build=$2 compiler=$3 flags=$4 googletest=$5
  local prefix=()
  printf '\n-- %s: %s %s\n' "$name" "$compiler" "$flags"
  if [[ $googletest == own ]]; then
    build_googletest "$build/googletest" "$compiler" "$flags"
    prefix=(-DCMAKE_PREFIX_PATH="$build/googletest/install")
  fi
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUON_WERROR=ON \
    -DQUON_BUILD_BENCHMARKS=OFF -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_CXX_FLAGS="$flags" \
    "${prefix[@]}" >/dev/null
  cmake --build "$build" -j "$jobs"
  ctest --test-dir "$build" -j "$jobs" --output-on-failure --no-tests=error
}

# True when clang++ compiles and runs a program against libc++.
have_libcxx() {
  local probe status=0
  command -v clang++ >/dev/null 2>&1 || return 1
  probe=$(mktemp -d)
  printf '#include <string>\nint main() { return std::string("x").size() == 1 ? 0 : 1; }\n' \
    >"$probe/probe.cpp"
  clang++ -std=c++17 -stdlib=libc++ -o "$probe/probe" "$probe/probe.cpp" >/dev/null 2>&1 &&
    "$probe/probe" || status=1
  rm -rf "$probe"
  return $status
}

configurations=("$@")
if ((${#configurations[@]} == 0)); then
  configurations=(debug assertions libc++)
fi
for configuration in "${configurations[@]}"; do
  case $configuration in
    debug)
      check "$configuration" "$here/build-stdlib-debug" g++ "-D_GLIBCXX_DEBUG" own
      ;;
    assertions)
      check "$configuration" "$here/build-stdlib-assertions" g++ "-D_GLIBCXX_ASSERTIONS" debian
      ;;
    libc++)
      if ! have_libcxx; then
        if [[ ${CI:-} == true ]]; then
          echo "standard-libraries.sh: clang++ cannot build against libc++, which CI needs" \
            "(scripts/install-deps.sh --ci installs it)" >&2
          exit 1
        fi
        printf '\n-- libc++: skipped, clang++ cannot build against libc++ here'
        printf ' (scripts/install-deps.sh --optional installs it)\n'
        continue
      fi
      check "$configuration" "$here/build-stdlib-libcxx" clang++ "-stdlib=libc++" own
      ;;
    *)
      echo "standard-libraries.sh: unknown configuration '$configuration'" \
        "(known: debug, assertions, libc++)" >&2
      exit 2
      ;;
  esac
done
