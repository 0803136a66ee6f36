#!/usr/bin/env bash
# What a build costs (tools/build_cost.py): a cold build of the normal tree in
# build-cost/ with no compiler cache, the CPU seconds of each target, and of
# the rebuild after touching each of the ten most-included headers.
#   scripts/build_cost.sh [--jobs N] [--reuse] [HEADER...]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$ROOT/scripts/stage.sh"
pv_stage setup bash "$ROOT/scripts/setup.sh"
exec python3 "$ROOT/tools/build_cost.py" "$@"
