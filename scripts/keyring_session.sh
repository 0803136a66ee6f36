#!/usr/bin/env bash
# Runs a command on a private session bus with an unlocked GNOME Keyring in a
# throwaway home, so that keychain tests reach a real Secret Service and never
# the user's own. Exits 77 (ctest's "skipped") with the reason where no such
# bus can be made; otherwise with the command's status.
#
# With PV_KEYRING_DIR (a development profile of run.sh --fake-cloud) the
# keyring is kept there across runs instead, unlocked with a password made
# for it on its first run and kept beside it, readable by the user only: a
# keyring for fake accounts, never the user's own.
set -uo pipefail

skip() {
  echo "keyring session: skipped: $*" >&2
  exit 77
}

if [ "${PV_KEYRING_SESSION:-}" != "1" ]; then
  command -v dbus-run-session >/dev/null || skip "dbus-run-session is not installed (scripts/setup.sh installs dbus)"
  command -v gnome-keyring-daemon >/dev/null || skip "gnome-keyring-daemon is not installed (scripts/setup.sh installs gnome-keyring)"
  dbus-run-session -- true 2>/dev/null || skip "dbus-run-session cannot start a session bus here"
  export PV_KEYRING_SESSION=1
  exec dbus-run-session -- bash "${BASH_SOURCE[0]}" "$@"
fi

# On the private bus: a fresh home and runtime folder, a keyring unlocked
# with a password made for this run only (or the profile's, kept).
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
if [ -n "${PV_KEYRING_DIR:-}" ]; then
  # The window still reaches the user's display once home and runtime move.
  export XAUTHORITY="${XAUTHORITY:-$HOME/.Xauthority}"
  if [ -n "${WAYLAND_DISPLAY:-}" ] && [[ "$WAYLAND_DISPLAY" != /* ]] && [ -n "${XDG_RUNTIME_DIR:-}" ]; then
    export WAYLAND_DISPLAY="$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY"
  fi
  mkdir -p "$PV_KEYRING_DIR/home"
  chmod 700 "$PV_KEYRING_DIR"
  export HOME="$PV_KEYRING_DIR/home" XDG_RUNTIME_DIR="$scratch/run"
  export XDG_DATA_HOME="${XDG_DATA_HOME:-$HOME/.local/share}"
  if [ ! -s "$PV_KEYRING_DIR/password" ]; then
    (umask 077 && head -c 18 /dev/urandom | base64 >"$PV_KEYRING_DIR/password")
  fi
  password="$(cat "$PV_KEYRING_DIR/password")"
else
  export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run" XDG_DATA_HOME="$scratch/home/.local/share"
  password="$(head -c 18 /dev/urandom | base64)"
fi
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
if ! started="$(printf '%s' "$password" | gnome-keyring-daemon --unlock --components=secrets 2>"$scratch/daemon.log")"; then
  cat "$scratch/daemon.log" >&2
  skip "gnome-keyring-daemon could not start on the private bus"
fi
unset password
eval "$started"
# The daemon answers before it has taken its bus name. A client asking in
# that gap makes the bus start a second daemon without the unlocked keyring,
# so wait for the name; asking whether it is owned starts nothing.
owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'
}
for _ in $(seq 1 200); do
  owned && break
  sleep 0.05
done
owned || skip "gnome-keyring-daemon did not take its bus name"
"$@"
