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

for file in include/quon/quon.h include/quon/version.h include/quon/object.h \
  include/quon/diagnostics.h include/quon/symbols.h include/quon/runtime.h \
  include/quon/modules.h include/quon/presentation.h include/quon/values.h \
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
