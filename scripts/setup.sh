#!/usr/bin/env bash
# Installs every Debian package the build and the tests need and prepares the
# SQLCipher amalgamation in third_party/. Safe to run again: it does nothing
# when everything is already in place.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SQLCIPHER_VERSION="4.6.1"
SQLCIPHER_DIR="$ROOT/third_party/sqlcipher"

PACKAGES=(
  cmake ninja-build ccache pkg-config g++ dpkg-dev
  qt6-base-dev qt6-charts-dev qt6-svg-dev libqt6opengl6-dev libgl-dev
  libsodium-dev libssl-dev zlib1g-dev libgmp-dev nlohmann-json3-dev
  libqrencode-dev libzxing-dev qtkeychain-qt6-dev libcpp-httplib-dev
  libsecret-1-dev gnome-keyring dbus dbus-bin
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev lld
  tcl8.6-dev libreadline-dev tzdata xdg-utils desktop-file-utils
  fonts-roboto-unhinted poppler-utils xvfb xclip libxcb1-dev
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The next Debian release after the machine's own; its source suite carries
# the SQLCipher version the document format needs.
next_suite() {
  . /etc/os-release
  case "${VERSION_CODENAME:-}" in
    bookworm) echo trixie ;;
    trixie) echo forky ;;
    *) echo "setup: unknown Debian release '${VERSION_CODENAME:-}'" >&2; return 1 ;;
  esac
}

# Writes a deb-src entry for SUITE into DIR from the machine's own apt sources:
# the first main-archive entry (not the security archive), same URIs and keyring.
write_source_list() {
  local suite="$1" dir="$2"
  local uri="" keyring=""
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # Stanzas are separated by blank lines; take the first whose suites name
    # the machine's release without a -security suffix.
    uri="$(awk -v RS= '
      /Types:[^\n]*deb/ && !/-security/ {
        n = split($0, lines, "\n")
        for (i = 1; i <= n; i++) if (lines[i] ~ /^URIs:/) { sub(/^URIs:[ \t]*/, "", lines[i]); split(lines[i], u, " "); print u[1]; exit }
      }' "$f")"
    keyring="$(awk -v RS= '
      /Types:[^\n]*deb/ && !/-security/ {
        n = split($0, lines, "\n")
        for (i = 1; i <= n; i++) if (lines[i] ~ /^Signed-By:/) { sub(/^Signed-By:[ \t]*/, "", lines[i]); print lines[i]; exit }
      }' "$f")"
    [ -n "$uri" ] && break
  done
  if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    uri="$(awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' /etc/apt/sources.list)"
  fi
  if [ -z "$uri" ]; then
    echo "setup: no Debian archive found in the apt configuration" >&2
    return 1
  fi
  mkdir -p "$dir/lists/partial" "$dir/parts"
  {
    echo "Types: deb-src"
    echo "URIs: $uri"
    echo "Suites: $suite"
    echo "Components: main"
    [ -n "$keyring" ] && echo "Signed-By: $keyring"
  } > "$dir/parts/next.sources"
}

fetch_sqlcipher() {
  if [ -f "$SQLCIPHER_DIR/sqlite3.c" ] && [ -f "$SQLCIPHER_DIR/sqlite3.h" ] \
     && grep -q "$SQLCIPHER_VERSION" "$SQLCIPHER_DIR/VERSION" 2>/dev/null; then
    return 0
  fi
  local suite work
  suite="$(next_suite)"
  work="$ROOT/third_party/.apt-src"
  rm -rf "$work"
  write_source_list "$suite" "$work"
  local opts=(
    -o "Dir::Etc::SourceList=/dev/null"
    -o "Dir::Etc::SourceParts=$work/parts"
    -o "Dir::State::Lists=$work/lists"
    -o "APT::Sandbox::User=root"
  )
  echo "setup: fetching SQLCipher $SQLCIPHER_VERSION sources"
  apt-get "${opts[@]}" -qq update
  local build="$work/build" version
  mkdir -p "$build"
  version="$(apt-cache "${opts[@]}" showsrc sqlcipher | awk '/^Version:/ { print $2 }' \
             | grep "^$SQLCIPHER_VERSION-" | head -n1 || true)"
  if [ -z "$version" ]; then
    echo "setup: SQLCipher $SQLCIPHER_VERSION is not in the $suite source suite" >&2
    return 1
  fi
  ( cd "$build" && apt-get "${opts[@]}" -qq source "sqlcipher=$version" >/dev/null )
  local src
  src="$(find "$build" -maxdepth 1 -mindepth 1 -type d -name 'sqlcipher-*' | head -n1)"
  if [ -z "$src" ]; then
    echo "setup: SQLCipher sources not found" >&2
    return 1
  fi
  echo "setup: generating the SQLCipher amalgamation"
  ( cd "$src" && ./configure --enable-tempstore=yes CFLAGS=-DSQLITE_HAS_CODEC LDFLAGS=-lcrypto >/dev/null \
      && make -s sqlite3.c >/dev/null )
  mkdir -p "$SQLCIPHER_DIR"
  cp "$src/sqlite3.c" "$src/sqlite3.h" "$SQLCIPHER_DIR/"
  echo "$SQLCIPHER_VERSION" > "$SQLCIPHER_DIR/VERSION"
  rm -rf "$work"
}

fetch_sqlcipher
echo "setup: done"
