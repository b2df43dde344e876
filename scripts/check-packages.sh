#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the Debian packages that `cmake --workflow --preset package` made in
# BUILD/packages: unpacks each with dpkg-deb into a temporary root, checks
# what each holds and what it depends on, then checks the unpacked tree as an
# outsider would (scripts/check-consumer.sh --prefix).
#   scripts/check-packages.sh build
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: check-packages.sh build-dir}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "packages: $*"
  exit 1
}

version=$(sed -n 's/^project(Quon VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt")
major=${version%%.*}
runtime=libquon$major
# Each package, the files it must hold and the files it must not.
declare -A holds=(
  [$runtime]="usr/lib/libquon.so.$major usr/lib/libquon.so.$version usr/share/doc/Quon/LICENSE"
  [libquon-dev]="usr/lib/libquon.so usr/include/quon/quon.h usr/include/quon/plugin.h
    usr/include/quon/version.h usr/lib/cmake/Quon/QuonConfig.cmake usr/lib/pkgconfig/quon.pc
    usr/share/doc/Quon/README.md usr/share/doc/Quon/plugin-minimal/sums.cpp"
  [quon-tools]="usr/bin/quon-run usr/lib/quon/libquon-lang.so usr/lib/quon/libquon-json.so usr/lib/quon/libquon-mustache.so
    usr/share/quon/samples/hello.qn"
)
declare -A lacks=(
  [$runtime]="usr/lib/libquon.so usr/include/quon/quon.h usr/bin/quon-run"
  [libquon-dev]="usr/lib/libquon.so.$version usr/bin/quon-run"
  [quon-tools]="usr/lib/libquon.so.$version usr/include/quon/quon.h"
)

root=$work/root
for package in "$runtime" libquon-dev quon-tools; do
  files=("$build"/packages/"${package}"_"${version}"_*.deb)
  [[ -f ${files[0]} ]] || fail "no $package package in $build/packages"
  deb=${files[0]}
  listing=$(dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./||')
  for file in ${holds[$package]}; do
    grep -qx "$file" <<<"$listing" || fail "$package lacks $file"
  done
  for file in ${lacks[$package]}; do
    if grep -qx "$file" <<<"$listing"; then fail "$package holds $file, which belongs elsewhere"; fi
  done
  if [[ $package != "$runtime" ]]; then
    depends=$(dpkg-deb --field "$deb" Depends)
    [[ $depends == *"$runtime (= $version)"* ]] || fail "$package depends on '$depends'"
  fi
  dpkg-deb --extract "$deb" "$root"
  echo "packages: $(basename "$deb") holds what it should"
done

"$here/scripts/check-consumer.sh" --prefix "$root/usr"
