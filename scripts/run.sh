#!/usr/bin/env bash
# Sets up, builds and starts the application.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$ROOT/scripts/build.sh"
exec "${PV_BUILD_DIR:-$ROOT/build}/host/Pennyvane_Loftdesk" "$@"
