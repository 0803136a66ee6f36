#!/usr/bin/env bash
# Sets up, builds and runs every test; ends with ctest's summary of each tree.
# The screens' tests and the program's run in build/; the tests of the
# libraries below the screens run in the sanitizer tree (sanitize.sh), under
# AddressSanitizer and UndefinedBehaviorSanitizer, and are not built a second
# time in build/ (PV_SERVICE_TESTS=OFF there; turn it on to run them
# unsanitised too).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$ROOT/scripts/stage.sh"
PV_CMAKE_ARGS="-DPV_SERVICE_TESTS=OFF ${PV_CMAKE_ARGS:-}" bash "$ROOT/scripts/build.sh"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
pv_stage tests ctest --test-dir "${PV_BUILD_DIR:-$ROOT/build}" --output-on-failure -j"$(nproc)"
bash "$ROOT/scripts/sanitize.sh"
