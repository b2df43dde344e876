#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that the project's checks need beyond a fresh
# machine (Doxygen for the API reference, abigail-tools for the ABI guard,
# pkg-config for the packaging check). Does nothing when they are present.
# With --optional it also installs what the build uses when it is there:
# libedit-dev, for line editing in quon-run's interactive sessions.
set -euo pipefail

packages=()
command -v doxygen >/dev/null 2>&1 || packages+=(doxygen)
command -v abidiff >/dev/null 2>&1 || packages+=(abigail-tools)
command -v pkg-config >/dev/null 2>&1 || packages+=(pkg-config)
if [[ ${1:-} == --optional ]] && ! pkg-config --exists libedit 2>/dev/null; then
  packages+=(libedit-dev)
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
