#!/usr/bin/env bash
# The browser build's checks (run by .ci/run after the desktop tests):
#  1. builds it (scripts/web.sh --build-only: deps, the web preset, icons, pages, size limits);
#  2. the wasm headless build under node gives the desktop's result line for the same taps:
#     every template's winning and losing taps from the bot, and a person's slower taps;
#  3. the pages in Debian's chromium (tests/web/browser-test.mjs): phone viewport with touch,
#     level 1 won with the bot's taps, reload, saves, drawing, pause, damaged storage, the
#     one-file page from disk, the service worker offline and across a new version.
# usage: scripts/web-test.sh [DESKTOP_BINARY]   (default build/ci/handoff)
set -euo pipefail
cd "$(dirname "$0")/.."
desktop="${1:-build/ci/handoff}"
# The sanitizer build's windowed runs (the icons, the reference picture) load the system's GL and
# D-Bus libraries, whose own allocations LeakSanitizer reports at exit; the render tests turn leak
# detection off for those runs in the same way.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
if [ ! -x "$desktop" ]; then
  echo "web-test: $desktop is missing (build the desktop game first, e.g. scripts/test.sh)" >&2
  exit 1
fi
HANDOFF_DESKTOP_BINARY="$desktop" bash scripts/web.sh --build-only
source scripts/web-env.sh

echo "web-test: headless under node against the desktop"
compared=0 differed=0
compare() {
  local level="$1" taps="$2" expected actual
  expected="$("$desktop" --data-dir "$(mktemp -d)" --headless --level "$level" --taps "$taps" 2>/dev/null)"
  actual="$(node build/web/node/handoff.js --headless --level "$level" --taps "$taps" 2>/dev/null)"
  compared=$((compared + 1))
  if [ "$expected" != "$actual" ]; then
    differed=$((differed + 1))
    echo "  level $level taps $taps: desktop '$expected', node '$actual'" >&2
  fi
}
for level in 1 2 3 4 5 6 7 8 9 10; do
  solved="$("$desktop" --solve "$level" 2>/dev/null || true)"
  for kind in win lose; do
    taps="$(sed -n "s/^$kind=//p" <<<"$solved")"
    [ -n "$taps" ] && [ "$taps" != none ] && compare "$level" "$taps"
  done
  compare "$level" 30,90,150,210,270,330
done
echo "web-test: $compared runs compared, $differed differed"
[ "$differed" = 0 ]

echo "web-test: the pages in chromium"
(cd tests/web && npm ci --no-audit --no-fund --silent)
node tests/web/browser-test.mjs --build build/web --desktop "$desktop" --out build/web/test
