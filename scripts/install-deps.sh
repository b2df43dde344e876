#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that the project's checks need beyond a fresh
# machine (Doxygen for the API reference, abigail-tools for the ABI guard,
# pkg-config for the packaging check). Does nothing when they are present.
# With --optional it also installs what the build uses when it is there:
# libedit-dev, for line editing in quon-run's interactive sessions, and
# libc++ (libc++-dev, libc++abi-dev), against which
# scripts/standard-libraries.sh builds and tests everything once more. With
# --bench it also installs the peers that the benchmarks compare with:
# lua5.4 (and python3, when missing) for the language benchmark, and
# nlohmann-json3-dev and rapidjson-dev for the JSON benchmark.
set -euo pipefail

optional=false
bench=false
for option in "$@"; do
  case $option in
    --optional) optional=true ;;
    --bench) bench=true ;;
    *)
      echo "install-deps.sh: unknown option '$option' (known: --optional, --bench)" >&2
      exit 2
      ;;
  esac
done

packages=()
command -v doxygen >/dev/null 2>&1 || packages+=(doxygen)
command -v abidiff >/dev/null 2>&1 || packages+=(abigail-tools)
command -v pkg-config >/dev/null 2>&1 || packages+=(pkg-config)
if $optional && ! pkg-config --exists libedit 2>/dev/null; then
  packages+=(libedit-dev)
fi
if $optional && ! dpkg-query -W -f='${Status}' libc++-dev 2>/dev/null | grep -q 'ok installed'; then
  packages+=(libc++-dev libc++abi-dev)
fi
if $bench; then
  command -v lua5.4 >/dev/null 2>&1 || packages+=(lua5.4)
  command -v python3 >/dev/null 2>&1 || packages+=(python3)
  [[ -f /usr/include/nlohmann/json.hpp ]] || packages+=(nlohmann-json3-dev)
  [[ -f /usr/include/rapidjson/document.h ]] || packages+=(rapidjson-dev)
fi

if ((${#packages[@]} == 0)); then
  exit 0
fi
sudo=()
if [[ $(id -u) -ne 0 ]]; then
  sudo=(sudo)
fi
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q "${packages[@]}"
