#!/usr/bin/env bash
# Fails when production code waits where scripts/blocking_wait_sites.txt
# does not say why: waitForFinished, waitForDone, an event loop spun
# (QEventLoop, processEvents), a condition or semaphore wait, or a result
# taken at once from a call's future (`call(...).result()`), which blocks
# until that call has ended. Tests, benchmarks, fuzzers, third-party code
# and core/future_watch.h (the helpers, whose rethrowIfFailed and failureOf
# read futures that have ended) are left out; so are comments and the
# modal exec() of a dialog, which only the application's thread runs.
#
# A site is named by its file and its trimmed line, or a file whose every
# wait has the same reason by "<file> (all <count>)", under a comment that
# gives the reason: every entry follows one or more "#" lines, and a blank
# line ends the group. A listed site no longer in the code, or a file whose
# count is no longer right, fails too, so the list stays true. Prints the
# counts.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
LIST="${PV_BLOCKING_WAIT_SITES:-$ROOT/scripts/blocking_wait_sites.txt}"
cd "$ROOT"

found="$(mktemp)"
allowed="$(mktemp)"
whole="$(mktemp)"
trap 'rm -f "$found" "$found.rest" "$allowed" "$whole"' EXIT

pattern='waitForFinished\(|waitForDone\(|QEventLoop|processEvents\(|\.wait\(|wait_for\(|wait_until\(|\.acquire\(|\)\.(result|takeResult|results)\(\)'
git ls-files -co --exclude-standard -- '*.cpp' '*.h' |
  grep -v -E '(^|/)tests?/|(^|/)testing/|^bench/|^fuzz/|^third_party/|^build|^core/future_watch\.h$' |
  while IFS= read -r file; do
    [ -f "$file" ] || continue
    { grep -n -E "$pattern" "$file" || true; } | while IFS=: read -r line _; do
      text="$(sed -n "${line}p" "$file" | sed -E 's/^[[:space:]]+//; s/[[:space:]]+$//')"
      case "$text" in //*) continue ;; esac
      printf '%s: %s\n' "$file" "$text"
    done
  done | LC_ALL=C sort >"$found"

# Sites listed without a reason above them.
unexplained="$(awk '
  /^[[:space:]]*$/ { reason = 0; next }
  /^[[:space:]]*#/ { reason = 1; next }
  !reason { print "  " $0 }
' "$LIST")"
entries="$({ grep -v -E '^[[:space:]]*(#|$)' "$LIST" || true; })"
printf '%s\n' "$entries" | sed -n -E 's/^([^ :]+) \(all ([0-9]+)\)$/\1 \2/p' >"$whole"
printf '%s\n' "$entries" | grep -v -E '^[^ :]+ \(all [0-9]+\)$' | { grep -v '^$' || true; } | LC_ALL=C sort >"$allowed"
total="$(wc -l <"$found")"

# Files listed whole: their count must be right; their sites leave the rest.
miscounted=""
while read -r file count; do
  [ -n "$file" ] || continue
  have="$(awk -v at="$file: " 'index($0, at) == 1' "$found" | wc -l)"
  [ "$have" -eq "$count" ] || miscounted+="  $file: listed with $count, has $have"$'\n'
  awk -v at="$file: " 'index($0, at) != 1' "$found" >"$found.rest"
  mv "$found.rest" "$found"
done <"$whole"

unlisted="$(LC_ALL=C comm -23 "$found" "$allowed")"
stale="$(LC_ALL=C comm -13 "$found" "$allowed")"
echo "blocking waits: $total in production code, $(wc -l <"$allowed") listed lines and $(wc -l <"$whole") whole files"

status=0
if [ -n "$miscounted" ]; then
  echo "blocking waits: a file listed whole with another count of waits (list a new one apart, or fix the count):" >&2
  printf '%s' "$miscounted" >&2
  status=1
fi
if [ -n "$unlisted" ]; then
  echo "blocking waits: a wait not in $(basename "$LIST") (continue the future through core/future_watch.h, read an ended one with rethrowIfFailed or failureOf, or list it under its reason):" >&2
  printf '%s\n' "$unlisted" | sed 's/^/  /' >&2
  status=1
fi
if [ -n "$stale" ]; then
  echo "blocking waits: listed but no longer in the code (drop them from $(basename "$LIST")):" >&2
  printf '%s\n' "$stale" | sed 's/^/  /' >&2
  status=1
fi
if [ -n "$unexplained" ]; then
  echo "blocking waits: listed without a reason (a \"#\" line above the group):" >&2
  printf '%s\n' "$unexplained" >&2
  status=1
fi
exit "$status"
