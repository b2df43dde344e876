#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the Debian packages that `cmake --workflow --preset package` made in
# BUILD/packages: lintian finds no error and no warning; each package holds
# what it should (its copyright file, changelog and documents, the runtime
# its shlibs file and ldconfig trigger and no maintainer script) and depends
# on the package of every library its binaries need; then the packages are
# unpacked with dpkg-deb into a temporary root, which is checked as an
# outsider would (scripts/check-consumer.sh --prefix).
#   scripts/check-packages.sh build-package
# Needs dpkg-deb and dpkg-query (dpkg), objdump (binutils), man and lintian;
# without lintian, outside CI, that part is skipped with a message.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build-package}
fail() {
  echo "packages: $*" >&2
  exit 1
}
for tool in dpkg-deb dpkg-query objdump ldd man gzip; do
  command -v "$tool" >/dev/null 2>&1 ||
    fail "$tool is not installed (scripts/install-deps.sh --ci installs what this check needs)"
done
[[ -f $build/CMakeCache.txt ]] ||
  fail "$build is not a build tree: make the packages with cmake --workflow --preset package"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

version=$(sed -n 's/^project(Quon VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt")
major=${version%%.*}
runtime=libquon$major
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
[[ -n $libdir ]] || fail "no CMAKE_INSTALL_LIBDIR in $build/CMakeCache.txt"
debs=()
for package in "$runtime" libquon-dev quon-tools; do
  files=("$build"/packages/"${package}"_"${version}"_*.deb)
  [[ -f ${files[0]} ]] || fail "no $package package in $build/packages"
  debs+=("${files[0]}")
done

if command -v lintian >/dev/null 2>&1; then
  status=0
  report=$(lintian --fail-on error,warning "${debs[@]}" 2>&1) || status=$?
  grep -v 'running with root privileges' <<<"$report" || true
  ((status == 0)) || fail "lintian found errors or warnings (above)"
  echo "packages: lintian reports no error and no warning"
elif [[ ${CI:-} == true ]]; then
  fail "lintian is not installed (scripts/install-deps.sh --ci installs it)"
else
  echo "packages: lintian skipped: it is not installed (scripts/install-deps.sh --ci installs it)"
fi

# Each package, the files it must hold and the files it must not.
reference=usr/share/doc/libquon-dev/html/index.html
declare -A holds=(
  [$runtime]="usr/$libdir/libquon.so.$major usr/$libdir/libquon.so.$version
    usr/share/doc/$runtime/CHANGELOG.md"
  [libquon-dev]="usr/$libdir/libquon.so usr/include/quon/quon.h usr/include/quon/plugin.h
    usr/include/quon/version.h usr/$libdir/cmake/Quon/QuonConfig.cmake
    usr/$libdir/cmake/Quon/QuonPlugin.cmake usr/$libdir/pkgconfig/quon.pc
    usr/$libdir/pkgconfig/quon-plugin.pc usr/share/quon/quon-plugin.map
    usr/share/doc/libquon-dev/README.md usr/share/doc/libquon-dev/plugin-minimal/sums.cpp"
  [quon-tools]="usr/bin/quon-run usr/$libdir/quon/libquon-lang.so usr/$libdir/quon/libquon-json.so
    usr/$libdir/quon/libquon-mustache.so usr/share/quon/samples/hello.qn
    usr/share/man/man1/quon-run.1.gz usr/share/doc/quon-tools/README.md
    usr/share/doc/quon-tools/qn.md usr/share/doc/quon-tools/json.md
    usr/share/doc/quon-tools/mustache.md"
)
declare -A lacks=(
  [$runtime]="usr/$libdir/libquon.so usr/include/quon/quon.h usr/bin/quon-run"
  [libquon-dev]="usr/$libdir/libquon.so.$version usr/bin/quon-run"
  [quon-tools]="usr/$libdir/libquon.so.$version usr/include/quon/quon.h"
)
# quon-run's line editor, when it was built with libedit.
if find "$build/examples" -name libquon-run-editline.so -print -quit | grep -q .; then
  holds[quon-tools]+=" usr/$libdir/quon-run/libquon-run-editline.so"
fi
# quon-lsp, unless the build skipped it (no nlohmann-json).
if [[ -e $build/examples/lsp/quon-lsp ]]; then
  holds[quon-tools]+=" usr/bin/quon-lsp usr/share/man/man1/quon-lsp.1.gz"
fi
if [[ -f $build/docs/html/index.html ]]; then
  holds[libquon-dev]+=" $reference"
else
  echo "packages: the API reference check skipped: Doxygen did not build it (the Debian package doxygen)"
fi

root=$work/root
for deb in "${debs[@]}"; do
  package=$(dpkg-deb --field "$deb" Package)
  listing=$(dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./||')
  for file in ${holds[$package]} "usr/share/doc/$package/copyright" \
    "usr/share/doc/$package/changelog.gz"; do
    grep -qx "$file" <<<"$listing" || fail "$package lacks $file"
  done
  for file in ${lacks[$package]}; do
    if grep -qx "$file" <<<"$listing"; then fail "$package holds $file, which belongs elsewhere"; fi
  done
  if grep -E '^usr/share/doc/[^/]+/' <<<"$listing" | grep -qv "^usr/share/doc/$package/"; then
    fail "$package holds documents outside usr/share/doc/$package"
  fi

  # Every library that a binary of the package needs comes from a package
  # it depends on (the runtime is this build's own).
  depends=$(dpkg-deb --field "$deb" Depends)
  names=" $(sed 's/([^)]*)//g; s/[,|]/ /g' <<<"$depends") "
  rm -rf "$work/unpacked"
  dpkg-deb --extract "$deb" "$work/unpacked"
  while IFS= read -r -d '' binary; do
    objdump -p "$binary" >/dev/null 2>&1 || continue
    for needed in $(objdump -p "$binary" | awk '$1 == "NEEDED" {print $2}'); do
      if [[ $needed == "libquon.so.$major" ]]; then
        provider=$runtime
        [[ $depends == *"$runtime (= $version)"* ]] ||
          fail "$package needs $runtime (= $version), but depends on '$depends'"
      else
        # The package of the file that the dynamic loader would take.
        # (the dynamic loader itself is listed by its path).
        path=$(ldd "$binary" | awk -v n="$needed" '$1 == n && $3 ~ /^\// {print $3}
          $1 ~ /^\// && substr($1, length($1) - length(n)) == "/" n {print $1}' | head -1)
        provider=
        for candidate in "$path" "$(readlink -f "$path")"; do
          [[ -n $candidate ]] || continue
          provider=$(dpkg-query -S "$candidate" 2>/dev/null | head -1 | cut -d: -f1) && break
        done
        [[ -n $provider ]] ||
          fail "no installed package provides $needed, which ${binary#"$work/unpacked/"} needs"
      fi
      [[ $names == *" $provider "* ]] ||
        fail "${binary#"$work/unpacked/"} needs $needed from $provider, but $package depends on '$depends'"
    done
    # Packed relative relocations need a C library that knows them, which
    # the symbols the binary uses do not tell.
    if objdump -p "$binary" | grep -qw GLIBC_ABI_DT_RELR; then
      [[ $depends == *"libc6 (>= 2.36)"* ]] ||
        fail "${binary#"$work/unpacked/"} has packed relocations (glibc 2.36), but $package depends on '$depends'"
    fi
  done < <(find "$work/unpacked" -type f \( -perm -u+x -o -name '*.so*' \) -print0)

  control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | xargs)
  if [[ $package == "$runtime" ]]; then
    [[ $control == "control md5sums shlibs triggers" ]] ||
      fail "$package has the control files '$control', expected control md5sums shlibs triggers"
    dpkg-deb --info "$deb" triggers | grep -qx 'activate-noawait ldconfig' ||
      fail "$package does not trigger ldconfig"
    [[ $(dpkg-deb --info "$deb" shlibs) == "libquon $major $runtime (>= $version)" ]] ||
      fail "$package's shlibs file is '$(dpkg-deb --info "$deb" shlibs)'"
  fi
  if [[ $package == quon-tools ]]; then
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l \
      "$work/unpacked/usr/share/man/man1/quon-run.1.gz" 2>&1 >/dev/null) || true
    [[ -z $warnings ]] || fail "the manual page of quon-run: $warnings"
  fi
  echo "packages: $(basename "$deb") holds what it should; Depends: $depends"
  dpkg-deb --extract "$deb" "$root"
done

"$here/scripts/check-consumer.sh" --prefix "$root/usr"
