#!/usr/bin/env bash
# Runs the whole test suite of the normal tree under load: N times while
# stress-ng keeps every core busy, then once with every test pinned to one
# core. Prints each failing test and ends non-zero if any failed. Not part of
# the checks of a change: it takes a while and wants the machine to itself.
#
#   scripts/soak.sh [N]    (N defaults to 5; the tree must be built)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${PV_BUILD_DIR:-$ROOT/build}"
RUNS="${1:-5}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

if ! [[ "$RUNS" =~ ^[0-9]+$ ]]; then
  echo "usage: scripts/soak.sh [runs]" >&2
  exit 2
fi
if [[ ! -f "$BUILD_DIR/CTestTestfile.cmake" ]]; then
  echo "no built tree in $BUILD_DIR: run scripts/build.sh first" >&2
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
  shift
  local log="$LOGS/$name.log"
  if "$@" ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)" >"$log" 2>&1; then
    echo "$name: passed"
  else
    failed=1
    echo "$name: FAILED"
    grep -E '^\s+[0-9]+ - ' "$log" | sed 's/^/    /' || true
  fi
}

stress-ng --cpu "$(nproc)" --quiet &
STRESS_PID=$!
for ((run = 1; run <= RUNS; ++run)); do
  run_suite "loaded-$run"
done
stop_stress

run_suite pinned taskset -c 0

echo "logs: $LOGS"
exit "$failed"
