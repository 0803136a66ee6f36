#!/usr/bin/env bash
# Runs a command against a private X display (Xvfb) with the xcb platform,
# so that clipboard tests share a real X clipboard with other programs.
# Exits 77 (ctest's "skipped") with the reason where Xvfb or xclip is
# missing; otherwise with the command's status.
set -uo pipefail

skip() {
  echo "xvfb session: skipped: $*" >&2
  exit 77
}

command -v Xvfb >/dev/null || skip "Xvfb is not installed (scripts/setup.sh installs xvfb)"
command -v xclip >/dev/null || skip "xclip is not installed (scripts/setup.sh installs xclip)"

scratch="$(mktemp -d)"
server=""
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number once it listens.
mkfifo "$scratch/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x800x24 3>"$scratch/display" 2>"$scratch/xvfb.log" &
server=$!
if ! read -r -t 30 number <"$scratch/display"; then
  cat "$scratch/xvfb.log" >&2
  skip "Xvfb did not start"
fi
export DISPLAY=":$number" QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
"$@"
