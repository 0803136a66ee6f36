#!/usr/bin/env bash
# Builds the core and database tests with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs them; any report fails.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$ROOT/scripts/setup.sh"
. "$ROOT/scripts/ccache_env.sh"
BUILD_DIR="${PV_SANITIZE_BUILD_DIR:-$ROOT/build-sanitize}"
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPV_SANITIZE=ON \
      -DPV_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$BUILD_DIR"
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)"
