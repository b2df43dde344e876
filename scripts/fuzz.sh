#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets under fuzz/ with clang++ (AddressSanitizer,
# UBSan, LeakSanitizer) into build-fuzz and runs each one for a bounded time,
# starting from its seeds in fuzz/seeds/<name>/. Fails when any target finds
# a crash, a leak, a sanitizer report or a mismatch with its model; the
# input that did it is kept in build-fuzz/artifacts/.
#   scripts/fuzz.sh                 # every target, 20 seconds each
#   QUON_FUZZ_SECONDS=300 scripts/fuzz.sh names heap
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
for tool in cmake ninja clang++; do
  command -v "$tool" >/dev/null 2>&1 ||
    { echo "$(basename "$0"): $tool is not installed (it needs cmake, ninja-build, clang and libclang-rt-14-dev; scripts/install-deps.sh --ci)" >&2; exit 1; }
done
runtimes=$(clang++ -print-runtime-dir)
compgen -G "$runtimes/libclang_rt.fuzzer*" >/dev/null ||
  { echo "$(basename "$0"): clang's sanitizer runtimes are not in $runtimes (the Debian package libclang-rt-14-dev; scripts/install-deps.sh --ci)" >&2; exit 1; }
build=${QUON_FUZZ_BUILD:-$here/build-fuzz}
seconds=${QUON_FUZZ_SECONDS:-20}
jobs=${QUON_FUZZ_JOBS:-$(nproc)}

cmake -S "$here/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build"

targets=("$@")
if ((${#targets[@]} == 0)); then
  for program in "$build"/*_fuzz; do
    [[ -x $program ]] || continue
    name=$(basename "$program")
    targets+=("${name%_fuzz}")
  done
fi
if ((${#targets[@]} == 0)); then
  echo "fuzz: no fuzz target was built in $build" >&2
  exit 1
fi
for name in "${targets[@]}"; do
  [[ -x $build/${name}_fuzz ]] || { echo "fuzz: no target '$name' in $build" >&2; exit 1; }
done

artifacts=$build/artifacts
logs=$build/logs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$artifacts" "$logs"

# Runs one target; its log says what it did and its status file how it
# ended.
run() {
  local name=$1 corpus=$work/$1 status=0
  mkdir -p "$corpus"
  local seeds=()
  [[ -d $here/fuzz/seeds/$name ]] && seeds=("$here/fuzz/seeds/$name")
  "$build/${name}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/${name}-" \
    "$corpus" "${seeds[@]}" >"$logs/$name.log" 2>&1 || status=$?
  echo "$status" >"$work/$name.status"
}

# At most `jobs` targets at a time, so that a small machine is not
# oversubscribed.
for name in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= jobs)); do
    sleep 1
  done
  run "$name" &
done
wait

status=0
printf '\n%-14s %12s  %s\n' target executions result
for name in "${targets[@]}"; do
  result=passed
  if [[ $(cat "$work/$name.status" 2>/dev/null) != 0 ]]; then
    result=FAILED
    status=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$logs/$name.log" | tail -1)
  printf '%-14s %12s  %s\n' "$name" "${runs:-?}" "$result"
done
if ((status != 0)); then
  for name in "${targets[@]}"; do
    if [[ $(cat "$work/$name.status" 2>/dev/null) != 0 ]]; then
      printf '\n== %s ==\n' "$name"
      tail -40 "$logs/$name.log"
    fi
  done
  echo "fuzzing found faults; inputs in $artifacts"
fi
exit $status
