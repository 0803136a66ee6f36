#!/usr/bin/env bash
# Sets up, builds, registers with the user's desktop and starts the
# application.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$ROOT/scripts/build.sh"
PROGRAM="${PV_BUILD_DIR:-$ROOT/build}/host/Pennyvane_Loftdesk"
bash "$ROOT/scripts/install_desktop.sh" "$PROGRAM"
exec "$PROGRAM" "$@"
