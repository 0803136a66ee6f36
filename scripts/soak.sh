#!/usr/bin/env bash
# Runs the whole test suite of a built tree under load: N times while
# stress-ng keeps every core busy, then once with every test pinned to one
# core. Prints each run's outcome, test count and wall time, then each
# failing test, and ends non-zero if any failed. Not part of the checks of a
# change: it takes a while and wants the machine to itself.
#
#   scripts/soak.sh [--sanitizer] [N]    (N defaults to 5; the tree must be built)
#
# The normal tree is build/ (or PV_BUILD_DIR); --sanitizer takes the tree
# scripts/sanitize.sh builds (build-sanitize/, or PV_SANITIZE_BUILD_DIR) and
# fails on any sanitizer report, as that script does. The pinned run takes
# core PV_SOAK_PINNED_CPU (0 by default).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${PV_BUILD_DIR:-$ROOT/build}"
BUILDER=scripts/build.sh
# The pinned run shares one core among this many tests at once.
PINNED_JOBS="$(nproc)"
if [[ "${1:-}" == --sanitizer ]]; then
  shift
  BUILD_DIR="${PV_SANITIZE_BUILD_DIR:-$ROOT/build-sanitize}"
  BUILDER=scripts/sanitize.sh
  # Its tests run as shards of minutes each under a five-minute limit: on
  # one core, a few at a time.
  PINNED_JOBS=2
  export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi
RUNS="${1:-5}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

if ! [[ "$RUNS" =~ ^[0-9]+$ ]] || (($# > 1)); then
  echo "usage: scripts/soak.sh [--sanitizer] [runs]" >&2
  exit 2
fi
if [[ ! -f "$BUILD_DIR/CTestTestfile.cmake" ]]; then
  echo "no built tree in $BUILD_DIR: run $BUILDER first" >&2
  exit 2
fi
if ! command -v stress-ng >/dev/null; then
  if [[ "$(id -u)" == 0 ]]; then
    apt-get install -y stress-ng >/dev/null
  else
    sudo apt-get install -y stress-ng >/dev/null
  fi
fi

LOGS="$(mktemp -d)"
STRESS_PID=""
stop_stress() {
  if [[ -n "$STRESS_PID" ]]; then
    kill "$STRESS_PID" 2>/dev/null || true
    wait "$STRESS_PID" 2>/dev/null || true
    STRESS_PID=""
  fi
}
trap stop_stress EXIT

failed=0
# One ctest run; its failing tests go to the summary.
run_suite() {
  local name="$1"
  local jobs="$2"
  shift 2
  local log="$LOGS/$name.log"
  local status=passed
  local start=$SECONDS
  "$@" ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$jobs" >"$log" 2>&1 || status=FAILED
  # ctest's own summary: "N% tests passed, F tests failed out of T".
  local summary
  summary="$(grep -E 'tests passed, [0-9]+ tests? failed out of' "$log" | tail -1 || true)"
  echo "$name: $status (${summary:-no summary}; $((SECONDS - start)) s)"
  if [[ "$status" == FAILED ]]; then
    failed=1
    grep -E '^\s+[0-9]+ - ' "$log" | sed 's/^/    /' || true
  fi
}

stress-ng --cpu "$(nproc)" --quiet &
STRESS_PID=$!
for ((run = 1; run <= RUNS; ++run)); do
  run_suite "loaded-$run" "$(nproc)"
done
stop_stress

run_suite pinned "$PINNED_JOBS" taskset -c "${PV_SOAK_PINNED_CPU:-0}"

echo "logs: $LOGS"
exit "$failed"
