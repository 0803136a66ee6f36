#!/usr/bin/env bash
# Runs a command on a private D-Bus session bus of its own (dbus-run-session),
# so that tests of D-Bus clients never reach the user's desktop. Exits 77
# (ctest's "skipped") with the reason where no such bus can be made;
# otherwise with the command's status.
set -uo pipefail

skip() {
  echo "session bus: skipped: $*" >&2
  exit 77
}

command -v dbus-run-session >/dev/null || skip "dbus-run-session is not installed (scripts/setup.sh installs dbus)"
dbus-run-session -- true 2>/dev/null || skip "dbus-run-session cannot start a session bus here"
exec dbus-run-session -- "$@"
