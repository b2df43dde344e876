#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's Quick start on a fresh machine: builds a minimal Debian 12
# root in a temporary folder (debootstrap --variant=minbase bookworm),
# installs there only the packages of the README's package line, copies the
# committed source tree (a clone of HEAD, one commit deep), runs the README's
# two Quick-start commands inside it (chroot), checks that
# scripts/install-deps.sh then finds nothing missing, and removes the root.
# The README and install-deps.sh are read as HEAD has them.
#   scripts/check-fresh-root.sh         # one to four minutes on 15 cores
#   scripts/check-fresh-root.sh --ci    # then also scripts/install-deps.sh --ci and
#                                       # .ci/run inside the root (as long as CI takes)
# Needs root (debootstrap, chroot), debootstrap and git
# (scripts/install-deps.sh --fresh-root installs them) and the Debian archive:
# QUON_FRESH_ROOT_MIRROR, or the bookworm mirror of apt's sources, or
# http://deb.debian.org/debian. Downloaded packages are kept in
# QUON_FRESH_ROOT_CACHE (default ~/.cache/quon/fresh-root) for the next run.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
fail() {
  echo "fresh root: $*" >&2
  exit 1
}
ci=false
case ${1:-} in
  "") ;;
  --ci) ci=true ;;
  *) fail "unknown option '$1' (known: --ci)" ;;
esac
[[ $(id -u) -eq 0 ]] || fail "needs root, for debootstrap and chroot"
for tool in debootstrap git chroot mount umount; do
  command -v "$tool" >/dev/null 2>&1 ||
    fail "$tool is not installed (scripts/install-deps.sh --fresh-root installs what this check needs)"
done
git -C "$here" rev-parse --verify -q HEAD >/dev/null || fail "$here is not a git checkout with a commit"

# The README's package line and commands: the shell blocks of its Quick start.
quick_start=$(git -C "$here" show HEAD:README.md | sed -n '/^## Quick start$/,/^## /p' |
  awk '/^```sh$/ {inside = 1; next} /^```$/ {inside = 0} inside')
package_line=$(grep '^sudo apt-get install ' <<<"$quick_start") ||
  fail "the README's Quick start has no 'sudo apt-get install' line"
read -r -a packages <<<"${package_line#sudo apt-get install }"
mapfile -t commands < <(grep -v '^sudo apt-get install ' <<<"$quick_start")
((${#commands[@]} == 2)) || fail "the README's Quick start has ${#commands[@]} commands, expected two"
# scripts/install-deps.sh installs the same packages.
named=$(git -C "$here" show HEAD:scripts/install-deps.sh | sed -n 's/^packages=(\(.*\))$/\1/p')
[[ $named == "${packages[*]}" ]] ||
  fail "scripts/install-deps.sh installs '$named', the README names '${packages[*]}'"

mirror=${QUON_FRESH_ROOT_MIRROR:-}
if [[ -z $mirror ]]; then
  mirror=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
    awk '/^URIs:/ {uri = $2} /^Suites:.*(^| )bookworm( |$)/ && uri {print uri; exit}')
fi
if [[ -z $mirror ]]; then
  mirror=$(awk '$1 == "deb" && $3 == "bookworm" {print $2; exit}' /etc/apt/sources.list 2>/dev/null || true)
fi
mirror=${mirror:-http://deb.debian.org/debian}
cache=${QUON_FRESH_ROOT_CACHE:-${HOME:-/root}/.cache/quon/fresh-root}
mkdir -p "$cache/debootstrap" "$cache/apt"

work=$(mktemp -d)
root=$work/root
# Unmounts what was mounted and removes the root; never follows a mount
# out of it.
cleanup() {
  local mount
  for mount in "$root/dev/pts" "$root/proc"; do
    if mountpoint -q "$mount" 2>/dev/null; then
      umount "$mount" || umount -l "$mount"
    fi
  done
  if findmnt -rn -o TARGET | grep -q "^$root/"; then
    echo "fresh root: something is still mounted under $root; left in place" >&2
    return
  fi
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT

start=$SECONDS
echo "fresh root: debootstrap --variant=minbase bookworm from $mirror"
debootstrap --variant=minbase --cache-dir="$cache/debootstrap" bookworm "$root" "$mirror" \
  >"$work/debootstrap.log" 2>&1 || { tail -20 "$work/debootstrap.log"; fail "debootstrap failed"; }
mount -t proc proc "$root/proc"
# Terminals of the root's own, for apt and the terminal session test.
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts"
ln -sf pts/ptmx "$root/dev/ptmx"
cp /etc/resolv.conf "$root/etc/resolv.conf"
inside() {
  chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin bash -euo pipefail -c "$1"
}
echo "fresh root: ${package_line#sudo } ($((SECONDS - start)) s in)"
cp "$cache"/apt/*.deb "$root/var/cache/apt/archives/" 2>/dev/null || true
inside "apt-get update -q >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
  --no-install-recommends ${packages[*]} >/dev/null"
cp "$root"/var/cache/apt/archives/*.deb "$cache/apt/" 2>/dev/null || true

git init -q "$root/src"
git -C "$root/src" fetch -q --depth 1 "file://$here" HEAD
git -C "$root/src" checkout -q FETCH_HEAD
# Runs a command in the source tree inside the root; on failure its output
# is kept in $TMPDIR/quon-fresh-root.log.
run() {
  echo "fresh root: $1 ($((SECONDS - start)) s in)"
  if ! inside "cd /src && $1" >"$work/command.log" 2>&1; then
    tail -40 "$work/command.log"
    cp "$work/command.log" "${TMPDIR:-/tmp}/quon-fresh-root.log"
    fail "$1 failed (its output: ${TMPDIR:-/tmp}/quon-fresh-root.log)"
  fi
}
for command in "${commands[@]}"; do
  run "$command"
  tail -3 "$work/command.log"
done
missing=$(inside "cd /src && scripts/install-deps.sh --list-missing")
[[ -z $missing ]] || fail "after the README's package line, scripts/install-deps.sh would install: $missing"
if $ci; then
  run "scripts/install-deps.sh --ci"
  run "bash .ci/run"
  grep '^== ' "$work/command.log"
fi
echo "fresh root: the README's package line and both Quick-start commands" \
  "$($ci && echo "and then install-deps.sh --ci and .ci/run ")passed on a minimal" \
  "Debian 12 root ($((SECONDS - start)) s)"
