#!/usr/bin/env bash
# Sets up the machine (once) and builds into build/: everything, or the
# targets given.
#   scripts/build.sh [TARGET...]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$ROOT/scripts/stage.sh"
pv_stage setup bash "$ROOT/scripts/setup.sh"
. "$ROOT/scripts/ccache_env.sh"
BUILD_DIR="${PV_BUILD_DIR:-$ROOT/build}"
targets=()
for t in "$@"; do targets+=(--target "$t"); done
build() {
  # shellcheck disable=SC2086 # the extra arguments are words
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja ${PV_CMAKE_ARGS:-} >/dev/null
  cmake --build "$BUILD_DIR" "${targets[@]}"
}
pv_stage build build
