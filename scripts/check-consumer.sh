#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks an installed Quon the way an outsider uses it: the layout; the paths
# that the CMake package and the pkg-config files give (clean, inside the
# prefix); a host program and the README's embedding host built with
# find_package(Quon) and with the README's pkg-config line; the minimal plug-in (examples/plugin-minimal)
# built with quon_add_plugin and with the quon-plugin pkg-config module, with
# g++ and with clang++, each exporting its entry points and nothing else and
# loaded by the installed quon-run; and, from a moved prefix, the host built
# again both ways and the installed quon-run running the README's sample.
#   scripts/check-consumer.sh build          # installs the tree into a temporary prefix
#   scripts/check-consumer.sh --prefix DIR   # an install tree already there (unpacked
#                                            # packages, whose pkg-config files name /usr)
# Needs cmake, ninja, g++, clang++, pkg-config and nm (binutils).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
fail() {
  echo "consumer: $*" >&2
  exit 1
}
for tool in cmake ninja g++ clang++ pkg-config nm objdump; do
  command -v "$tool" >/dev/null 2>&1 ||
    fail "$tool is not installed (scripts/install-deps.sh --ci installs what this check needs)"
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [[ ${1:-} == --prefix ]]; then
  prefix=$(cd "${2:?usage: check-consumer.sh --prefix DIR}" && pwd)
  movable=no
  # The pkg-config files of the packages name /usr, where they install.
  pc_prefix=/usr
else
  build=${1:?usage: check-consumer.sh build-dir | --prefix DIR}
  [[ -f $build/cmake_install.cmake ]] || fail "$build is not a configured build tree"
  prefix=$work/prefix
  movable=yes
  cmake --install "$build" --prefix "$prefix" >/dev/null
  pc_prefix=$prefix
fi
compiler=${QUON_CONSUMER_CXX:-clang++}

# The library folder: lib, or Debian's multiarch lib/<triplet> under /usr.
pc_files=("$prefix"/lib/pkgconfig/quon.pc "$prefix"/lib/*/pkgconfig/quon.pc)
for pc in "${pc_files[@]}"; do
  [[ -f $pc ]] && break
done
[[ -f $pc ]] || fail "install layout: no quon.pc under $prefix/lib"
libdir=${pc%/pkgconfig/quon.pc}
libdir=${libdir#"$prefix"/}

# Every public header of the source tree, the generated version header, the
# library, both CMake and pkg-config files, the plug-ins' export list, the
# tools with their manual page, the samples and each package's documents.
files=()
for header in "$here"/include/quon/*.h; do
  files+=("include/quon/${header##*/}")
done
for package in libquon0 libquon-dev quon-tools; do
  files+=("share/doc/$package/copyright" "share/doc/$package/changelog.gz")
done
files+=(include/quon/version.h "$libdir/libquon.so" "$libdir/libquon.so.0"
  "$libdir/cmake/Quon/QuonConfig.cmake" "$libdir/cmake/Quon/QuonConfigVersion.cmake"
  "$libdir/cmake/Quon/QuonPlugin.cmake" "$libdir/pkgconfig/quon.pc"
  "$libdir/pkgconfig/quon-plugin.pc" share/quon/quon-plugin.map
  bin/quon-run share/man/man1/quon-run.1.gz "$libdir/quon/libquon-lang.so"
  share/quon/samples/hello.qn share/quon/samples/geometry.qn
  share/doc/libquon0/CHANGELOG.md share/doc/libquon-dev/README.md
  share/doc/libquon-dev/plugin-minimal/sums.cpp share/doc/quon-tools/README.md
  share/doc/quon-tools/qn.md share/doc/quon-tools/json.md share/doc/quon-tools/mustache.md
  "$libdir/quon/libquon-json.so" "$libdir/quon/libquon-mustache.so")
for file in "${files[@]}"; do
  [[ -e $prefix/$file ]] || fail "install layout: missing $file"
done
soname=$(objdump -p "$prefix/$libdir/libquon.so" | awk '$1 == "SONAME" {print $2}')
[[ $soname == libquon.so.0 ]] || fail "install layout: SONAME is '$soname', expected libquon.so.0"

# A path is clean when it is absolute, has no empty, "." or ".." part and no
# trailing slash, and lies under `root`.
check_path() {
  local what=$1 path=$2 root=$3
  if [[ $path != /* || $path == *//* || $path == */./* || $path == */../* || $path == */. ||
    $path == */.. || $path == */ ]]; then
    fail "$what gives an unclean path: $path"
  fi
  [[ $path == "$root" || $path == "$root"/* ]] || fail "$what gives $path, outside $root"
}

# The pkg-config files: valid, no -std=, every variable and every path of the
# flags clean and under `root`. Arguments after `root` go to pkg-config.
check_pkg_config() {
  local root=$1 module word variable
  shift
  for module in quon quon-plugin; do
    pkg-config --validate "$module" || fail "pkg-config finds $module.pc invalid"
    for variable in $(pkg-config --print-variables "$module"); do
      [[ $variable == pcfiledir ]] && continue
      word=$(pkg-config "$@" --variable="$variable" "$module")
      [[ $word == /* ]] && check_path "pkg-config --variable=$variable $module" "$word" "$root"
    done
    for word in $(pkg-config "$@" --cflags --libs "$module"); do
      case $word in
        -std=*) fail "pkg-config --cflags $module chooses the language standard: $word" ;;
        -I* | -L*) check_path "pkg-config --cflags --libs $module" "${word:2}" "$root" ;;
        -Wl,--version-script=*)
          check_path "pkg-config --libs $module" "${word#-Wl,--version-script=}" "$root"
          ;;
      esac
    done
  done
}

# A host program, through find_package (whose paths must be clean and inside
# the prefix) and through the README's pkg-config line with the rpath it
# gives. Arguments go to pkg-config.
consumer=$here/tests/packaging/consumer
build_host() {
  local name=$1 path
  shift
  cmake -S "$consumer" -B "$work/$name-cmake" -G Ninja -DCMAKE_CXX_COMPILER="$compiler" \
    -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "$work/$name-cmake" >/dev/null
  env -u LD_LIBRARY_PATH "$work/$name-cmake/consumer" >/dev/null ||
    fail "the host built with find_package in $prefix failed"
  [[ $(<"$work/$name-cmake/plugin-dir.txt") -ef $prefix/$libdir/quon ]] ||
    fail "Quon_PLUGIN_DIR is '$(<"$work/$name-cmake/plugin-dir.txt")', not $prefix/$libdir/quon"
  while IFS= read -r path; do
    check_path "find_package(Quon)" "$path" "$prefix"
  done <"$work/$name-cmake/paths.txt"
  # shellcheck disable=SC2046
  "$compiler" -std=c++17 -o "$work/$name-pc" "$consumer/main.cpp" \
    $(pkg-config "$@" --cflags --libs quon) -Wl,-rpath,"$(pkg-config "$@" --variable=libdir quon)"
  env -u LD_LIBRARY_PATH "$work/$name-pc" >/dev/null ||
    fail "the host built with pkg-config in $prefix failed"
  # The README's embedding host, through both routes: it loads Qn with the
  # installed host helper alone, and calls the script's function.
  # shellcheck disable=SC2046
  "$compiler" -std=c++17 -Wall -Wextra -Wpedantic -Wshadow -Werror -o "$work/$name-embed-pc" \
    "$consumer/host.cpp" -DQUON_PLUGIN_DIR="\"$(pkg-config "$@" --variable=plugindir quon)\"" \
    $(pkg-config "$@" --cflags --libs quon) -Wl,-rpath,"$(pkg-config "$@" --variable=libdir quon)"
  for built in "$work/$name-cmake/host" "$work/$name-embed-pc"; do
    output=$(env -u LD_LIBRARY_PATH "$built") || fail "$built failed: $output"
    [[ $output == $'rules loaded\nprice: 50' ]] || fail "$built printed: $output"
  done
}
! grep -q 'dl[a-z]*(' "$consumer/host.cpp" || fail "the embedding host calls the dynamic loader itself"

export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
check_pkg_config "$pc_prefix"
relocate=()
[[ $pc_prefix != "$prefix" ]] && relocate=(--define-variable=prefix="$prefix")
check_pkg_config "$prefix" "${relocate[@]}"
[[ $(pkg-config "${relocate[@]}" --variable=plugindir quon) -ef $prefix/$libdir/quon ]] ||
  fail "pkg-config --variable=plugindir quon is '$(pkg-config --variable=plugindir quon)'"
build_host host "${relocate[@]}"

# The minimal plug-in, with g++ and clang++, through quon_add_plugin and
# through the quon-plugin module: each exports entry points of the installed
# export list and nothing else, and the installed quon-run loads it.
# What the list lets out, as nm -C names it: the C names and the quoted C++
# ones (the type information of Quon::Error).
entry_points=$(sed -n 's/^ *\(quon_plugin_[a-z_]*\);$/\1/p; s/^ *"\(.*\)";$/\1/p' \
  "$prefix/share/quon/quon-plugin.map" | sort)
[[ -n $entry_points ]] || fail "no entry points in share/quon/quon-plugin.map"
exports_of() {
  nm -D --defined-only -C "$1" | cut -d' ' -f3- | sort
}
sums=$here/tests/examples/programs/sums.txt
expected=$'42\n0\n7'
check_plugin() {
  local plugin=$1 how=$2 exported output
  exported=$(exports_of "$plugin")
  extra=$(comm -23 <(echo "$exported") <(echo "$entry_points"))
  [[ -z $extra ]] ||
    fail "the minimal plug-in built $how exports more than its entry points:" \
      "$(wc -l <<<"$exported") symbols:"$'\n'"$(head -20 <<<"$extra")"
  for name in quon_plugin_version quon_plugin_library; do
    grep -qx "$name" <<<"$exported" || fail "the minimal plug-in built $how does not export $name"
  done
  output=$(env -u LD_LIBRARY_PATH "$prefix/bin/quon-run" --plugin "$plugin" "$sums") ||
    fail "quon-run --plugin $plugin (built $how) failed"
  [[ $output == "$expected" ]] || fail "quon-run --plugin $plugin (built $how) printed: $output"
}
# The installed plug-ins, built with quon_add_plugin, export no more either.
for plugin in "$prefix/$libdir"/quon/*.so; do
  extra=$(comm -23 <(exports_of "$plugin") <(echo "$entry_points"))
  [[ -z $extra ]] || fail "the installed $(basename "$plugin") exports more than its entry points: $extra"
done
for cxx in g++ clang++; do
  cmake -S "$here/examples/plugin-minimal" -B "$work/sums-$cxx" -G Ninja \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="-Wall -Wextra -Wpedantic -Werror" \
    -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "$work/sums-$cxx" >/dev/null
  check_plugin "$work/sums-$cxx/libquon-sums.so" "with quon_add_plugin and $cxx"
  mkdir -p "$work/sums-pc-$cxx"
  # The README's line.
  # shellcheck disable=SC2046
  "$cxx" -std=c++17 -Wall -Wextra -Wpedantic -Werror -o "$work/sums-pc-$cxx/libquon-sums.so" \
    "$here/examples/plugin-minimal/sums.cpp" $(pkg-config "${relocate[@]}" --cflags --libs quon-plugin)
  check_plugin "$work/sums-pc-$cxx/libquon-sums.so" "with pkg-config quon-plugin and $cxx"
done

# From a moved prefix: the CMake package follows it, pkg-config follows it
# when told the new prefix, quon-run finds its library and plug-in, and
# nothing points back to where it was installed or built.
if [[ $movable == yes ]]; then
  mv "$prefix" "$work/moved"
  prefix=$work/moved
  export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
  relocate=(--define-variable=prefix="$prefix")
  check_pkg_config "$prefix" "${relocate[@]}"
  build_host moved "${relocate[@]}"
fi
unset PKG_CONFIG_PATH
sample=$(cd "$work" && env -u LD_LIBRARY_PATH "$prefix/bin/quon-run" \
  "$prefix/share/quon/samples/hello.qn") || fail "the installed quon-run failed on hello.qn"
golden=$(sed -n '/^--- stdout$/,/^--- stderr$/p' "$here/tests/examples/golden/hello.txt" | sed '1d;$d')
[[ $sample == "$golden" ]] || fail "the installed quon-run printed, for hello.qn: $sample"
versions=$(env -u LD_LIBRARY_PATH "$prefix/bin/quon-run" --version --plugin quon-lang)
grep -q "^libquon .*($prefix/$libdir/libquon.so" <<<"$versions" ||
  fail "the installed quon-run does not use the installed library: $versions"
grep -q "^plug-in Qn .*($prefix/$libdir/quon/libquon-lang.so)" <<<"$versions" ||
  fail "the installed quon-run does not find the installed Qn plug-in: $versions"
# The installed language server, when the build made it, finds the
# installed Qn plug-in: it offers the plug-in's tooling and publishes a
# module's (empty) diagnostics.
if [[ -e $prefix/bin/quon-lsp ]]; then
  lsp_frame() { printf 'Content-Length: %d\r\n\r\n%s' "${#1}" "$1"; }
  lsp_open='{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":'
  lsp_open+='{"uri":"file:///x/hello.qn","languageId":"qn","version":1,"text":"print 1;"}}}'
  lsp=$({
    lsp_frame '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}}'
    lsp_frame "$lsp_open"
    lsp_frame '{"jsonrpc":"2.0","id":2,"method":"shutdown"}'
    lsp_frame '{"jsonrpc":"2.0","method":"exit"}'
  } | env -u LD_LIBRARY_PATH "$prefix/bin/quon-lsp") || fail "the installed quon-lsp failed"
  grep -q '"hoverProvider":true' <<<"$lsp" && grep -q '"diagnostics":\[\]' <<<"$lsp" ||
    fail "the installed quon-lsp does not serve Qn: $lsp"
fi
languages=$(env -u LD_LIBRARY_PATH "$prefix/bin/quon-run" --languages)
grep -q "^Qn: .qn, from $prefix/$libdir/quon/libquon-lang.so (the default)$" <<<"$languages" ||
  fail "the installed quon-run does not list Qn's language: $languages"
echo "consumer: clean paths from CMake and pkg-config; hosts built with $compiler through" \
  "find_package and pkg-config; the minimal plug-in built with quon_add_plugin and with" \
  "pkg-config quon-plugin, by g++ and clang++, exports only its entry points and loads;" \
  "quon-run ran from $([[ $movable == yes ]] && echo "a moved" || echo "the") prefix"
