#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks an installed Quon the way an outsider uses it: the layout, a host
# program and the README's embedding host built with find_package(Quon) and
# with the README's pkg-config line, the minimal plug-in (examples/plugin-minimal) built both ways with
# g++ and with clang++ and loaded by the installed quon-run, and the
# installed quon-run running the README's sample from a moved prefix.
#   scripts/check-consumer.sh build          # installs the tree into a temporary prefix
#   scripts/check-consumer.sh --prefix DIR   # an install tree already there (unpacked packages)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [[ ${1:-} == --prefix ]]; then
  prefix=$(cd "${2:?usage: check-consumer.sh --prefix DIR}" && pwd)
  movable=no
else
  build=${1:?usage: check-consumer.sh build-dir | --prefix DIR}
  prefix=$work/prefix
  movable=yes
  cmake --install "$build" --prefix "$prefix" >/dev/null
fi
compiler=${QUON_CONSUMER_CXX:-clang++}
fail() {
  echo "consumer: $*"
  exit 1
}

# Every public header of the source tree, the generated version header, the
# library, both package files, the tools and the samples.
headers=()
for header in "$here"/include/quon/*.h; do
  headers+=("include/quon/${header##*/}")
done
for file in "${headers[@]}" include/quon/version.h \
  lib/libquon.so lib/libquon.so.0 lib/cmake/Quon/QuonConfig.cmake \
  lib/cmake/Quon/QuonConfigVersion.cmake lib/pkgconfig/quon.pc \
  bin/quon-run lib/quon/libquon-lang.so share/quon/samples/hello.qn \
  share/quon/samples/geometry.qn share/doc/Quon/README.md \
  share/doc/Quon/plugin-minimal/sums.cpp; do
  [[ -e $prefix/$file ]] || fail "install layout: missing $file"
done
soname=$(objdump -p "$prefix/lib/libquon.so" | awk '$1 == "SONAME" {print $2}')
[[ $soname == libquon.so.0 ]] || fail "install layout: SONAME is '$soname', expected libquon.so.0"

# A host program, through find_package and through the README's pkg-config
# line; the latter finds the library through the rpath it gives.
consumer=$here/tests/packaging/consumer
cmake -S "$consumer" -B "$work/cmake" -G Ninja -DCMAKE_CXX_COMPILER="$compiler" \
  -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake" >/dev/null
"$work/cmake/consumer"
plugins=$prefix/lib/quon
[[ $(<"$work/cmake/plugin-dir.txt") -ef $plugins ]] ||
  fail "Quon_PLUGIN_DIR is '$(<"$work/cmake/plugin-dir.txt")', not $plugins"

export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
if pkg-config --cflags quon | grep -q -- '-std='; then
  fail "pkg-config --cflags quon chooses the language standard: $(pkg-config --cflags quon)"
fi
[[ $(pkg-config --variable=plugindir quon) -ef $plugins ]] ||
  fail "pkg-config --variable=plugindir quon is '$(pkg-config --variable=plugindir quon)', not $plugins"
# shellcheck disable=SC2046
"$compiler" -std=c++17 -o "$work/consumer-pc" "$consumer/main.cpp" \
  $(pkg-config --cflags --libs quon) -Wl,-rpath,"$(pkg-config --variable=libdir quon)"
env -u LD_LIBRARY_PATH "$work/consumer-pc"

# The README's embedding host, through both routes: it loads Qn with the
# installed host helper alone, and calls the script's function.
host=$consumer/host.cpp
! grep -q 'dl[a-z]*(' "$host" || fail "the embedding host calls the dynamic loader itself"
# shellcheck disable=SC2046
"$compiler" -std=c++17 -Wall -Wextra -Wpedantic -Wshadow -Werror -o "$work/host-pc" "$host" \
  -DQUON_PLUGIN_DIR="\"$(pkg-config --variable=plugindir quon)\"" \
  $(pkg-config --cflags --libs quon) -Wl,-rpath,"$(pkg-config --variable=libdir quon)"
for built in "$work/cmake/host" "$work/host-pc"; do
  output=$(env -u LD_LIBRARY_PATH "$built") || fail "$built failed: $output"
  [[ $output == $'rules loaded\nprice: 50' ]] || fail "$built printed: $output"
done

# The minimal plug-in, loaded by the installed quon-run.
sums=$here/tests/examples/programs/sums.txt
expected=$'42\n0\n7'
run_sums() {
  local plugin=$1 output
  output=$(env -u LD_LIBRARY_PATH "$prefix/bin/quon-run" --plugin "$plugin" "$sums") ||
    fail "quon-run --plugin $plugin failed"
  [[ $output == "$expected" ]] || fail "quon-run --plugin $plugin printed: $output"
}
for cxx in g++ clang++; do
  cmake -S "$here/examples/plugin-minimal" -B "$work/sums-$cxx" -G Ninja \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="-Wall -Wextra -Wpedantic -Werror" \
    -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "$work/sums-$cxx" >/dev/null
  run_sums "$work/sums-$cxx/libquon-sums.so"
  mkdir -p "$work/sums-pc-$cxx"
  # shellcheck disable=SC2046
  "$cxx" -std=c++17 -Wall -Wextra -Wpedantic -Werror -shared -fPIC -fvisibility=hidden \
    -o "$work/sums-pc-$cxx/libquon-sums.so" "$here/examples/plugin-minimal/sums.cpp" \
    $(pkg-config --cflags --libs quon)
  run_sums "$work/sums-pc-$cxx/libquon-sums.so"
done

# The README's sample from the installed tools, after moving the prefix:
# nothing may point back to where it was installed or built.
if [[ $movable == yes ]]; then
  mv "$prefix" "$work/moved"
  prefix=$work/moved
fi
unset PKG_CONFIG_PATH
sample=$(cd "$work" && env -u LD_LIBRARY_PATH "$prefix/bin/quon-run" \
  "$prefix/share/quon/samples/hello.qn") || fail "the installed quon-run failed on hello.qn"
golden=$(sed -n '/^--- stdout$/,/^--- stderr$/p' "$here/tests/examples/golden/hello.txt" | sed '1d;$d')
[[ $sample == "$golden" ]] || fail "the installed quon-run printed, for hello.qn: $sample"
versions=$(env -u LD_LIBRARY_PATH "$prefix/bin/quon-run" --version --plugin quon-lang)
grep -q "^libquon .*($prefix/lib/libquon.so" <<<"$versions" ||
  fail "the installed quon-run does not use the installed library: $versions"
grep -q "^plug-in Qn .*($prefix/lib/quon/libquon-lang.so)" <<<"$versions" ||
  fail "the installed quon-run does not find the installed Qn plug-in: $versions"
languages=$(env -u LD_LIBRARY_PATH "$prefix/bin/quon-run" --languages)
grep -q "^Qn: .qn, from $prefix/lib/quon/libquon-lang.so (the default)$" <<<"$languages" ||
  fail "the installed quon-run does not list Qn's language: $languages"
echo "consumer: host built with $compiler through find_package and pkg-config; the minimal" \
  "plug-in built both ways with g++ and clang++ and loaded; quon-run ran from $([[ $movable == yes ]] && echo "a moved" || echo "the") prefix"
