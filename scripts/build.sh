#!/usr/bin/env bash
# Sets up the machine (once) and builds everything into build/.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$ROOT/scripts/stage.sh"
pv_stage setup bash "$ROOT/scripts/setup.sh"
. "$ROOT/scripts/ccache_env.sh"
BUILD_DIR="${PV_BUILD_DIR:-$ROOT/build}"
build() {
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja ${PV_CMAKE_ARGS:-} >/dev/null
  cmake --build "$BUILD_DIR"
}
pv_stage build build
