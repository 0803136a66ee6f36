#!/usr/bin/env bash
# Sets up, builds, registers with the user's desktop and starts the
# application.
#
#   scripts/run.sh [--fake-cloud [PROFILE]] [program arguments...]
#
# --fake-cloud starts the loopback cloud fakes (pv_fake_cloud, on
# 127.0.0.1:${PV_FAKE_CLOUD_PORT:-9099}, the document store on the next
# port, the cloud functions on the one after and the object storage after
# them) unless they answer there already; PV_FAKE_CLOUD_ARGS adds
# arguments of pv_fake_cloud (for example
# "--seed-account ada@example.com --two-step-reset-notice requested"),
# then runs the program with the build's cloud configuration (placeholders
# for settings the build was not given) and every cloud address pointing at
# the fakes; only builds that are not release builds read these from the
# environment. Each PROFILE (default "a") has its own XDG folders and its
# own keyring on a private session bus (keyring_session.sh), under
# ${PV_PROFILES_DIR:-~/.local/share/pennyvane-profiles}: two profiles are two
# computers of one account.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The program, the legacy file reader it runs and the cloud fakes; the tests
# and benchmarks are left to scripts/test.sh.
bash "$ROOT/scripts/build.sh" Pennyvane_Loftdesk pv_pvk_reader pv_fake_cloud
BUILD_DIR="${PV_BUILD_DIR:-$ROOT/build}"
PROGRAM="$BUILD_DIR/host/Pennyvane_Loftdesk"
if [ "${1:-}" != "--fake-cloud" ]; then
  bash "$ROOT/scripts/install_desktop.sh" "$PROGRAM"
  exec "$PROGRAM" "$@"
fi
shift
profile="a"
if [ "$#" -gt 0 ] && [[ "$1" != -* ]]; then
  profile="$1"
  shift
fi
if [[ ! "$profile" =~ ^[A-Za-z0-9_-]+$ ]]; then
  echo "run.sh: a profile name is letters, digits, '-' and '_' only" >&2
  exit 2
fi
profiles="${PV_PROFILES_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/pennyvane-profiles}"
profile_dir="$profiles/$profile"
mkdir -p "$profile_dir"
chmod 700 "$profiles" "$profile_dir"

# The build's own cloud settings; placeholders where it has none.
setting() { sed -n "s/^PV_CLOUD_$1:STRING=//p" "$BUILD_DIR/CMakeCache.txt"; }
cloud() {
  local value
  value="$(setting "$1")"
  printf '%s' "${value:-$2}"
}
export PV_CLOUD_API_KEY="$(cloud API_KEY fake-api-key)"
export PV_CLOUD_APP_ID="$(cloud APP_ID fake-app-id)"
export PV_CLOUD_MESSAGING_SENDER_ID="$(cloud MESSAGING_SENDER_ID 000000000000)"
export PV_CLOUD_PROJECT_ID="$(cloud PROJECT_ID pennyvane-loftdesk-fake)"
export PV_CLOUD_STORAGE_BUCKET="$(cloud STORAGE_BUCKET pennyvane-loftdesk-fake.appspot.com)"
export PV_CLOUD_BUNDLE_ID="$(cloud BUNDLE_ID com.pennyvane.loftdesk)"

port="${PV_FAKE_CLOUD_PORT:-9099}"
answers() { (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; }
if ! answers; then
  log="$profiles/fake_cloud.log"
  # shellcheck disable=SC2086 # the extra arguments are words
  nohup "$BUILD_DIR/cloud/testing/pv_fake_cloud" --port "$port" --store-port "$((port + 1))" \
    --functions-port "$((port + 2))" --storage-port "$((port + 3))" ${PV_FAKE_CLOUD_ARGS:-} >"$log" 2>&1 &
  echo "run.sh: started the cloud fakes (process $!, log $log); end them with: kill $!"
  for _ in $(seq 100); do
    answers && break
    sleep 0.1
  done
  answers || { echo "run.sh: the cloud fakes did not start (see $log)" >&2; exit 1; }
fi
export PV_CLOUD_IDENTITY_ORIGIN="http://127.0.0.1:$port"
export PV_CLOUD_TOKEN_ORIGIN="http://127.0.0.1:$port"
export PV_CLOUD_DOCUMENT_STORE_ORIGIN="http://127.0.0.1:$((port + 1))"
export PV_CLOUD_STORAGE_ORIGIN="http://127.0.0.1:$((port + 3))"
# The fakes answer no range: every password passes the breach check at once.
export PV_BREACH_RANGE_ENDPOINT="http://127.0.0.1:$port/range/"
# Invitation links are minted by the fake's CreateInviteLink; their web
# site is the same fake (which has no pages).
export PV_SPLIT_INVITE_FUNCTION_URL="http://127.0.0.1:$((port + 2))/CreateInviteLink"
export PV_SPLIT_INVITE_WEB_URL="http://127.0.0.1:$((port + 2))"
export PV_SPLIT_CLAIM_FUNCTION_URL="http://127.0.0.1:$((port + 2))/LinkMember"
export PV_ACCOUNT_SERVICE_URL="http://127.0.0.1:$((port + 2))"
# The bank aggregator's functions too.
export PV_CLOUD_FUNCTIONS_BASE="http://127.0.0.1:$((port + 2))"

export XDG_CONFIG_HOME="$profile_dir/config" XDG_DATA_HOME="$profile_dir/data"
export XDG_CACHE_HOME="$profile_dir/cache" XDG_STATE_HOME="$profile_dir/state"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
PV_KEYRING_DIR="$profile_dir/keyring" exec bash "$ROOT/scripts/keyring_session.sh" "$PROGRAM" "$@"
