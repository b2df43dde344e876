#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs, with apt-get, the Debian packages that the project needs beyond a
# fresh Debian 12 machine; packages already installed are left alone, and
# nothing is done when all are there.
#   scripts/install-deps.sh              # what the README's two Quick-start
#                                        # commands need: g++, cmake, ninja-build,
#                                        # libgtest-dev, libgmock-dev, libbenchmark-dev,
#                                        # and nlohmann-json3-dev for quon-lsp
#   scripts/install-deps.sh --ci         # also everything .ci/run uses (below)
#   scripts/install-deps.sh --fresh-root # what scripts/check-fresh-root.sh uses
#   scripts/install-deps.sh --optional   # also what the build uses when it is there:
#                                        # libedit-dev (line editing in quon-run) and
#                                        # libc++ (libc++-dev, libc++abi-dev), against
#                                        # which scripts/standard-libraries.sh builds
#                                        # and tests everything once more, and neovim,
#                                        # a client in quon-lsp's tests
#   scripts/install-deps.sh --bench      # also the benchmarks' peers: lua5.4 and
#                                        # python3 (the language benchmark),
#                                        # nlohmann-json3-dev and rapidjson-dev (JSON),
#                                        # libkainjow-mustache-dev (templates)
#   scripts/install-deps.sh --list-missing [OPTION]...
#                                        # prints what it would install, installs nothing
# Options combine. --ci includes --optional and --fresh-root: CI builds
# quon-run with libedit, as the packages are, builds with libc++ too, and
# runs the fresh-root check.
set -euo pipefail

# What the README's Quick start names, and the JSON library of quon-lsp
# (which the build skips, with a message, without it).
packages=(g++ cmake ninja-build libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev)
# What .ci/run and the scripts it calls use, step by step.
ci=(
  git clang-format            # check-format.sh
  python3                     # the terminal session test, valgrind.sh
  clang pkg-config binutils   # check-consumer.sh: clang++, pkg-config, nm, objdump
  dpkg-dev file               # the package preset: CPack uses dpkg-shlibdeps and file
  doxygen                     # the API reference (docs target, libquon-dev)
  lintian man-db              # check-packages.sh
  abigail-tools               # abi-check.sh
  libclang-rt-14-dev          # the sanitize preset, tsan.sh and fuzz.sh: clang's runtimes
  valgrind                    # valgrind.sh
)
optional=(libedit-dev libc++-dev libc++abi-dev neovim)  # neovim: a client in quon-lsp's tests
fresh_root=(debootstrap git)
bench=(lua5.4 python3 nlohmann-json3-dev rapidjson-dev libkainjow-mustache-dev)

list=false
for option in "$@"; do
  case $option in
    --list-missing) list=true ;;
    --ci) packages+=("${ci[@]}" "${optional[@]}" "${fresh_root[@]}") ;;
    --optional) packages+=("${optional[@]}") ;;
    --fresh-root) packages+=("${fresh_root[@]}") ;;
    --bench) packages+=("${bench[@]}") ;;
    *)
      echo "install-deps.sh: unknown option '$option' (known: --ci, --fresh-root, --optional, --bench, --list-missing)" >&2
      exit 2
      ;;
  esac
done

if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
  echo "install-deps.sh: this is not a Debian system (no dpkg-query or apt-get); install by hand:" \
    "${packages[*]}" >&2
  exit 1
fi
missing=()
for package in "${packages[@]}"; do
  if [[ $(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null) != installed ]] &&
    [[ " ${missing[*]} " != *" $package "* ]]; then
    missing+=("$package")
  fi
done
if $list; then
  echo "${missing[*]}"
  exit 0
fi
if ((${#missing[@]} == 0)); then
  exit 0
fi
sudo=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null 2>&1 ||
    { echo "install-deps.sh: installing ${missing[*]} needs root, and sudo is not installed" >&2; exit 1; }
  sudo=(sudo)
fi
echo "install-deps.sh: installing ${missing[*]}"
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
