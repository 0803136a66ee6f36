#!/usr/bin/env bash
# Registers the built program with the user's desktop: its entry (run by the
# built program itself), which claims the .pvdb documents and the
# pennyvane-loftdesk: links, and the document type for *.pvdb. Writes only
# under XDG_DATA_HOME (default ~/.local/share).
#   scripts/install_desktop.sh [PROGRAM]   (default: the build's program)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
PROGRAM="${1:-${PV_BUILD_DIR:-$ROOT/build}/host/Pennyvane_Loftdesk}"
ENTRY="pennyvane-loftdesk.desktop"
PACKAGE="pennyvane-loftdesk.xml"

[ -x "$PROGRAM" ] || { echo "install_desktop: no program at $PROGRAM (build it first)" >&2; exit 1; }
PROGRAM="$(cd "$(dirname "$PROGRAM")" && pwd)/$(basename "$PROGRAM")"
# The entry's Exec quotes the path whole; these would need escapes of their own.
case "$PROGRAM" in
  *[\"\`\$\\%]* | *$'\n'*) echo "install_desktop: the program's path holds a character Exec cannot carry: $PROGRAM" >&2; exit 1 ;;
esac

DATA_HOME="${XDG_DATA_HOME:-$HOME/.local/share}"
mkdir -p "$DATA_HOME/applications" "$DATA_HOME/mime/packages"

# Written beside and renamed over, so that a desktop never reads half an entry.
entry="$DATA_HOME/applications/$ENTRY"
replacement="$(printf '%s' "$PROGRAM" | sed 's/[&|]/\\&/g')"
sed "s|^Exec=.*|Exec=\"$replacement\" %U|" "$ROOT/assets/desktop/$ENTRY" >"$entry.tmp"
mv -f "$entry.tmp" "$entry"
cp -f "$ROOT/assets/desktop/$PACKAGE" "$DATA_HOME/mime/packages/$PACKAGE.tmp"
mv -f "$DATA_HOME/mime/packages/$PACKAGE.tmp" "$DATA_HOME/mime/packages/$PACKAGE"

if command -v update-mime-database >/dev/null; then
  update-mime-database "$DATA_HOME/mime"
else
  echo "install_desktop: update-mime-database is missing (shared-mime-info): the document type waits for it" >&2
fi
if command -v update-desktop-database >/dev/null; then
  update-desktop-database -q "$DATA_HOME/applications" || true
fi
