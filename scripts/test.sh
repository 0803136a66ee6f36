#!/usr/bin/env bash
# Sets up, builds and runs every test; ends with ctest's summary. Every test
# runs in one tree, build-sanitize/ (sanitize.sh): Clang with
# AddressSanitizer and UndefinedBehaviorSanitizer, which also makes the fuzz
# programs. The program's own tree, build/ (run.sh, the benchmarks), holds
# the same tests for a run by hand (ctest in build/) and is not built here,
# so that no library is compiled twice.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
exec bash "$ROOT/scripts/sanitize.sh"
