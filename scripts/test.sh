#!/usr/bin/env bash
# Sets up, builds and runs every test; ends with ctest's summary.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$ROOT/scripts/stage.sh"
bash "$ROOT/scripts/build.sh"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
pv_stage tests ctest --test-dir "${PV_BUILD_DIR:-$ROOT/build}" --output-on-failure -j"$(nproc)"
