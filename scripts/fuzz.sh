#!/usr/bin/env bash
# Builds the libFuzzer programs of fuzz/ in the sanitizer tree (Clang,
# AddressSanitizer and UndefinedBehaviorSanitizer; see sanitizer_tree.sh) and
# runs each for SECONDS seconds (default 5), all at once, starting from its seeds in fuzz/corpus/<name>/. A crash, a
# leak, a sanitizer report, a failed check or an input slower than 10 s fails.
#
#   scripts/fuzz.sh [SECONDS] [NAME...]     e.g. scripts/fuzz.sh 300 decimal
#
# Inputs found on the way are kept in build-sanitize/corpus/<name>/ (not in
# the repository); a failing input is written to build-sanitize/artifacts/.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SECONDS_EACH="${1:-5}"
if [ "$#" -gt 0 ]; then shift; fi
. "$ROOT/scripts/stage.sh"
. "$ROOT/scripts/sanitizer_tree.sh"
BUILD_DIR="$PV_SANITIZER_DIR"
pv_stage "fuzz build" pv_build_sanitizer_tree pv_fuzz
fuzz_start=$SECONDS

names=("$@")
if [ "${#names[@]}" -eq 0 ]; then
  for source in "$ROOT"/fuzz/fuzz_*.cpp; do
    name="$(basename "$source" .cpp)"
    names+=("${name#fuzz_}")
  done
fi

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
mkdir -p "$BUILD_DIR/artifacts" "$BUILD_DIR/logs"
pids=()
for name in "${names[@]}"; do
  seeds="$ROOT/fuzz/corpus/$name"
  work="$BUILD_DIR/corpus/$name"
  if [ ! -d "$seeds" ]; then
    echo "fuzz: no seeds for $name in fuzz/corpus/$name" >&2
    exit 1
  fi
  mkdir -p "$work"
  dict=()
  if [ -f "$ROOT/fuzz/$name.dict" ]; then dict=(-dict="$ROOT/fuzz/$name.dict"); fi
  "$BUILD_DIR/fuzz/fuzz_$name" "${dict[@]}" -max_total_time="$SECONDS_EACH" -timeout=10 \
      -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 \
      -artifact_prefix="$BUILD_DIR/artifacts/$name-" "$work" "$seeds" \
      >"$BUILD_DIR/logs/$name.log" 2>&1 &
  pids+=("$!")
done

passed=0
failed=0
for i in "${!names[@]}"; do
  name="${names[$i]}"
  if wait "${pids[$i]}"; then
    runs="$(awk '/stat::number_of_executed_units/ { print $2 }' "$BUILD_DIR/logs/$name.log")"
    echo "fuzz: $name ran ${runs:-?} inputs in ${SECONDS_EACH}s, nothing found"
    passed=$((passed + 1))
  else
    echo "fuzz: $name FAILED; its log ($BUILD_DIR/logs/$name.log) ends:" >&2
    tail -n 40 "$BUILD_DIR/logs/$name.log" >&2
    failed=$((failed + 1))
  fi
done
echo "stage fuzz run: $((SECONDS - fuzz_start)) s wall"
if [ "$failed" -eq 0 ]; then
  echo "fuzz: all $passed programs clean"
else
  echo "fuzz: $failed of $((passed + failed)) programs failed" >&2
  exit 1
fi
