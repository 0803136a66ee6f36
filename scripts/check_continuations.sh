#!/usr/bin/env bash
# Fails when production code continues a future raw (`.then(`, `.unwrap(`,
# `.onFailed(` or `.onCanceled(`) anywhere but core/future_watch.h and the sites named in
# scripts/continuation_sites.txt. A listed site is named by its file and its
# trimmed line; a listed site no longer in the code fails too, so the list
# stays true. Prints the counts.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
LIST="${PV_CONTINUATION_SITES:-$ROOT/scripts/continuation_sites.txt}"
cd "$ROOT"

found="$(mktemp)"
allowed="$(mktemp)"


# One line per raw continuation on a line ("path: trimmed text"), tests and
# the helpers' own header left out.
git ls-files -co --exclude-standard -- '*.cpp' '*.h' |
  grep -v -E '(^|/)tests?/|(^|/)testing/|^core/future_watch\.h$|^build' |
  while IFS= read -r file; do
    [ -f "$file" ] || continue
    { grep -o -n -E '\.(then|unwrap|onFailed|onCanceled)\(' "$file" || true; } | while IFS=: read -r line kind; do
      text="$(sed -n "${line}p" "$file" | sed -E 's/^[[:space:]]+//; s/[[:space:]]+$//')"
      printf '%s\t%s: %s\n' "$kind" "$file" "$text"
    done
  done >"$found.kinds"
trap 'rm -f "$found" "$found.kinds" "$allowed"' EXIT
then_count="$({ cut -f1 "$found.kinds" | grep -c -F '.then(' || true; })"
unwrap_count="$({ cut -f1 "$found.kinds" | grep -c -F '.unwrap(' || true; })"
handler_count="$({ cut -f1 "$found.kinds" | grep -c -E '\.on(Failed|Canceled)\(' || true; })"
cut -f2- "$found.kinds" | LC_ALL=C sort >"$found"

{ grep -v -E '^[[:space:]]*(#|$)' "$LIST" || true; } | LC_ALL=C sort >"$allowed"

unlisted="$(LC_ALL=C comm -23 "$found" "$allowed")"
stale="$(LC_ALL=C comm -13 "$found" "$allowed")"
echo "continuations: ${then_count} raw .then( and ${unwrap_count} .unwrap( and ${handler_count} .onFailed(/.onCanceled( in production code, $(wc -l <"$allowed") listed lines"

status=0
if [ -n "$unlisted" ]; then
  echo "continuations: raw continuation not in $(basename "$LIST") (use whenFinished, settledOn, continueOn, thenOn or recoverOn from core/future_watch.h):" >&2
  printf '%s\n' "$unlisted" | sed 's/^/  /' >&2
  status=1
fi
if [ -n "$stale" ]; then
  echo "continuations: listed but no longer in the code (drop them from $(basename "$LIST")):" >&2
  printf '%s\n' "$stale" | sed 's/^/  /' >&2
  status=1
fi
exit "$status"
