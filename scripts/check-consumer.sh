#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the library from a build tree into a temporary prefix, checks the
# layout, then builds and runs a small consumer with clang++, once through
# find_package(Quon) and once through pkg-config.
#   scripts/check-consumer.sh build
set -euo pipefail

build=${1:?usage: check-consumer.sh build-dir}
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
compiler=${QUON_CONSUMER_CXX:-clang++}

cmake --install "$build" --prefix "$prefix" >/dev/null

# Every public header of the source tree, the generated version header, the
# library and both package files.
headers=()
for header in "$here"/include/quon/*.h; do
  headers+=("include/quon/${header##*/}")
done
for file in "${headers[@]}" include/quon/version.h \
  lib/libquon.so lib/libquon.so.0 lib/cmake/Quon/QuonConfig.cmake \
  lib/cmake/Quon/QuonConfigVersion.cmake lib/pkgconfig/quon.pc; do
  if [[ ! -e $prefix/$file ]]; then
    echo "install layout: missing $file"
    exit 1
  fi
done
soname=$(objdump -p "$prefix/lib/libquon.so" | awk '$1 == "SONAME" {print $2}')
if [[ $soname != libquon.so.0 ]]; then
  echo "install layout: SONAME is '$soname', expected libquon.so.0"
  exit 1
fi

consumer=$here/tests/packaging/consumer
cmake -S "$consumer" -B "$work/cmake" -G Ninja -DCMAKE_CXX_COMPILER="$compiler" \
  -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake" >/dev/null
"$work/cmake/consumer"

export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
# shellcheck disable=SC2046
"$compiler" -o "$work/consumer-pc" "$consumer/main.cpp" $(pkg-config --cflags --libs quon)
LD_LIBRARY_PATH=$prefix/lib "$work/consumer-pc"
echo "consumer: built with $compiler through find_package and pkg-config, both ran"
