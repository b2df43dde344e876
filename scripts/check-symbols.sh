#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Reads the dynamic symbol table of libquon.so: every expected symbol is
# exported, no local implementation class or helper is, and nothing outside
# the framework's own names leaks.
#   scripts/check-symbols.sh build/src/libquon.so
# Needs nm (binutils).
set -euo pipefail

library=${1:?usage: check-symbols.sh path/to/libquon.so}
here=$(cd "$(dirname "$0")/.." && pwd)
expected=$here/tests/packaging/exported-symbols.txt
hidden=$here/tests/packaging/hidden-symbols.txt
fail() {
  echo "check-symbols: $*" >&2
  exit 1
}
command -v nm >/dev/null 2>&1 || fail "nm is not installed (the Debian package binutils)"
[[ -f $library ]] || fail "no library at $library: build it first (cmake --workflow --preset build)"
for list in "$expected" "$hidden"; do
  [[ -s $list ]] || fail "the list $list is missing or empty"
done

symbols=$(nm -D --defined-only -C "$library" | cut -d' ' -f3-) || fail "nm cannot read $library"
[[ -n $symbols ]] || fail "$library exports nothing"
status=0

while IFS= read -r line; do
  [[ -z $line || $line == \#* ]] && continue
  if ! grep -qF -- "$line" <<<"$symbols"; then
    echo "not exported: $line"
    status=1
  fi
done <"$expected"

while IFS= read -r pattern; do
  [[ -z $pattern || $pattern == \#* ]] && continue
  if leaked=$(grep -E -- "$pattern" <<<"$symbols"); then
    echo "exported but must stay hidden ($pattern):"
    echo "$leaked"
    status=1
  fi
done <"$hidden"

# Everything exported belongs to the framework: its namespace, the counted
# base, and their type information, virtual tables and thunks. Standard
# templates instantiated inside the library stay local to it.
if strays=$(grep -vE -- '^(Quon::|Attachment::|(typeinfo|typeinfo name|vtable|VTT) for (Quon::|Attachment$|IUnknown$)|(virtual|non-virtual) thunk to Quon::)' \
  <<<"$symbols"); then
  echo "exported symbols outside the framework:"
  echo "$strays"
  status=1
fi

if ((status == 0)); then
  echo "symbol table of $(basename "$library"): as expected ($(wc -l <<<"$symbols") exported)"
fi
exit $status
