#!/usr/bin/env bash
# scripts/install_desktop.sh into a throwaway home: the entry runs the given
# program, a .pvdb file is a Pennyvane document, and the entry is the default
# for that type and for pennyvane-loftdesk: links. Exits 77 (skipped) where
# the desktop's tools are missing.
#   desktop_install_test.sh PROGRAM
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
PROGRAM="$1"

skip() {
  echo "desktop install: skipped: $*" >&2
  exit 77
}
command -v xdg-mime >/dev/null || skip "xdg-mime is not installed (scripts/setup.sh installs xdg-utils)"
command -v update-mime-database >/dev/null || skip "update-mime-database is not installed (shared-mime-info)"
command -v gio >/dev/null || skip "gio is not installed: xdg-mime reads a file's type through it"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/data" XDG_CONFIG_HOME="$scratch/home/config"
# xdg-mime's generic path reads only file(1)'s magic; GNOME's reads the
# shared MIME database.
export XDG_CURRENT_DESKTOP=GNOME
unset XDG_CONFIG_DIRS
mkdir -p "$HOME" "$XDG_CONFIG_HOME"

failures=0
expect() {
  local what="$1" wanted="$2" got="$3"
  if [ "$got" != "$wanted" ]; then
    echo "FAILED: $what: wanted '$wanted', got '$got'" >&2
    failures=$((failures + 1))
  fi
}

bash "$ROOT/scripts/install_desktop.sh" "$PROGRAM" || { echo "FAILED: install_desktop.sh" >&2; exit 1; }
entry="$XDG_DATA_HOME/applications/pennyvane-loftdesk.desktop"
expect "the entry's Exec" "Exec=\"$(cd "$(dirname "$PROGRAM")" && pwd)/$(basename "$PROGRAM")\" %U" \
  "$(grep '^Exec=' "$entry")"

# A document as the program writes one: an SQLite file, which the name
# claims over the content.
printf 'SQLite format 3\000' >"$scratch/Household Budget.pvdb"
expect "the type of a .pvdb" "application/x-pennyvane-pvdb" \
  "$(xdg-mime query filetype "$scratch/Household Budget.pvdb")"
expect "the default for the document type" "pennyvane-loftdesk.desktop" \
  "$(xdg-mime query default application/x-pennyvane-pvdb)"
expect "the default for the link scheme" "pennyvane-loftdesk.desktop" \
  "$(xdg-mime query default x-scheme-handler/pennyvane-loftdesk)"

# update-desktop-database, where the desktop has it, indexes the entry's types.
cache="$XDG_DATA_HOME/applications/mimeinfo.cache"
if command -v update-desktop-database >/dev/null; then
  for type in application/x-pennyvane-pvdb x-scheme-handler/pennyvane-loftdesk; do
    expect "the desktop's cache for $type" "$type=pennyvane-loftdesk.desktop;" "$(grep "^$type=" "$cache")"
  done
else
  echo "desktop install: update-desktop-database is not installed (desktop-file-utils): its cache goes unchecked" >&2
fi

# A folder's files less those the desktop's own tools write there.
ours() {
  ls -A "$1" | grep -vx -e mimeinfo.cache
}

# Run again, the registration stays one entry and one package.
bash "$ROOT/scripts/install_desktop.sh" "$PROGRAM" || { echo "FAILED: install_desktop.sh again" >&2; exit 1; }
expect "the entries after a second run" "pennyvane-loftdesk.desktop" "$(ours "$XDG_DATA_HOME/applications")"
expect "the packages after a second run" "pennyvane-loftdesk.xml" "$(ours "$XDG_DATA_HOME/mime/packages")"

# A program that is not there is refused and changes nothing.
if bash "$ROOT/scripts/install_desktop.sh" "$scratch/missing/Pennyvane_Loftdesk" 2>/dev/null; then
  echo "FAILED: a missing program was registered" >&2
  failures=$((failures + 1))
fi
expect "the entry after a refused run" "Exec=\"$(cd "$(dirname "$PROGRAM")" && pwd)/$(basename "$PROGRAM")\" %U" \
  "$(grep '^Exec=' "$entry")"

[ "$failures" -eq 0 ] && echo "desktop install: passed"
exit $((failures > 0))
