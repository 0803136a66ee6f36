#!/usr/bin/env bash
# Builds the sanitizer tree (every library, the screens and the program, their
# tests and the fuzz programs, with Clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs the tests; any report fails.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$ROOT/scripts/stage.sh"
. "$ROOT/scripts/sanitizer_tree.sh"
pv_stage "sanitizer build" pv_build_sanitizer_tree
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
pv_stage "sanitizer tests" ctest --test-dir "$PV_SANITIZER_DIR" --output-on-failure -j"$(nproc)"
