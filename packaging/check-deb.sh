#!/usr/bin/env bash
# Checks a made package the way a player's machine would use it: unpacks it into a fresh
# folder root (dpkg -x), then from an unrelated working folder with a fresh home runs
# `handoff --version`, wins level 1 headless, checks that the modes that draw nothing load no
# window, GL, sound or network library and that a screenshot opens the window library, and draws
# a screenshot (which needs the font, read from the system's fonts-dejavu-core since the package
# leaves its own copy out).
#   packaging/check-deb.sh DEB
set -euo pipefail
deb=$(realpath "$1")
source_dir=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/handoff-deb-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

depends=$(dpkg-deb -f "$deb" Depends)
for needed in fonts-dejavu-core libsdl2-2.0-0 libcurl4 libc6; do
  grep -q "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "Section is not games"

root="$scratch/root"
dpkg -x "$deb" "$root"
game="$root/usr/games/handoff"
[ -x "$game" ] || fail "no /usr/games/handoff in the package"
[ -f "$root/usr/share/games/handoff/config.json" ] || fail "no /usr/share/games/handoff in the package"
file "$game" | grep -q ", stripped" || fail "not stripped: $(file "$game")"
if readelf -d "$game" | grep -q 'R\(UN\)\?PATH'; then fail "the game carries a RUNPATH"; fi
# The game, its window library and its assets stay within 5 MB (10^6 bytes).
size=$(( $(cat "$game" $(find "$root/usr/lib" -name '*.so') | wc -c) + $(du -sb "$root/usr/share/games/handoff" | cut -f1) ))
[ "$size" -le 5000000 ] || fail "the game, its library and assets take $size bytes, more than 5,000,000"
echo "the game, its library and assets: $size bytes"
fonts=$(find "$root" -name '*.ttf')
[ -z "$fonts" ] || fail "the package carries its own fonts: $fonts"
[ -f /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf ] || fail "fonts-dejavu-core is not installed here"

run() {
  (cd / && env -u HANDOFF_ASSETS_DIR -u HANDOFF_DATA_DIR -u XDG_DATA_HOME -u XDG_STATE_HOME -u XDG_CONFIG_HOME \
     -u DISPLAY -u WAYLAND_DISPLAY HOME="$scratch/home" "$game" "$@")
}
mkdir -p "$scratch/home"
version=$(run --version)
want_commit=$(git -C "$source_dir" rev-parse --short=12 HEAD 2>/dev/null || echo unknown)
[[ "$version" == "handoff "*" (commit $want_commit"* ]] || fail "--version: $version (want commit $want_commit)"
echo "$version"

taps=$(run --solve 1 2>/dev/null | sed -n 's/^win=//p')
result=$(run --headless --level 1 --taps "$taps" 2>/dev/null)
[[ "$result" == "level=1 outcome=won "* ]] || fail "headless level 1: $result"
echo "$result"
[ -f "$scratch/home/.local/share/handoff/prefs.sqlite" ] || fail "no save store in the XDG data folder"
[ -f "$scratch/home/.local/state/handoff/handoff.log" ] || fail "no log in the XDG state folder"
# A win from the saved progress is in the store, and its events in the outbox, when the next start
# reads them: a run of this build ends without its teardown once its files are closed, and leaves
# the outbox's write-ahead log to the next open.
wins_listed() { run --analytics-outbox 2>/dev/null | grep -c ' level_finish num=1 result="win"' || true; }
listed_before=$(wins_listed)
won=$(run --headless --taps "$taps" 2>/dev/null)
[[ "$won" == "level=1 outcome=won "* ]] || fail "headless from the saved progress: $won"
next=$(run --headless --frames 1 2>/dev/null)
[[ "$next" == "level=2 "* ]] || fail "the start after a won level 1 read: $next"
listed_after=$(wins_listed)
[ "$listed_after" -gt "$listed_before" ] || fail "the outbox lists no new win of level 1 ($listed_before, then $listed_after)"
echo "the next start reads level 2, and the outbox the win"

# What a run maps, as the dynamic loader reports it (LD_DEBUG=files, one report per process, the
# bot's children included): the file names of every library loaded or opened.
loaded_by() {
  local report="$scratch/loader-$RANDOM"
  mkdir -p "$report"
  (cd / && env -u HANDOFF_ASSETS_DIR -u HANDOFF_DATA_DIR -u XDG_DATA_HOME -u XDG_STATE_HOME -u XDG_CONFIG_HOME \
     -u DISPLAY -u WAYLAND_DISPLAY HOME="$scratch/home" HANDOFF_PERSON_TRIALS=2 \
     LD_DEBUG=files LD_DEBUG_OUTPUT="$report/loader" "$game" "$@" >/dev/null 2>&1) || fail "$* exited with $?"
  sed -n 's/.*file=\([^ ]*\) *\[.*/\1/p' "$report"/loader.* | xargs -n1 basename | sort -u
}
# The modes that draw nothing map no window, GL, sound, input, network or TLS library, nor the
# game's window library.
window_or_network='libSDL|libGL|libEGL|libgbm|libdrm|libX|libxcb|libwayland|libdecor|libxkb|libpulse|libasound|libcurl|libssl|libcrypto|libgnutls|libssh|libnghttp|libldap|libgssapi|libhandoff_windowed'
for mode in "--version" "--headless --level 1 --taps $taps" "--solve 1" "--check-levels --level 1" "--analytics-outbox"; do
  # shellcheck disable=SC2086 # the mode's words are separate arguments
  names=$(loaded_by $mode)
  grep -qx "libc.so.6" <<<"$names" || fail "$mode: the loader's report was not read: $names"
  if wrong=$(grep -E "$window_or_network" <<<"$names"); then fail "$mode maps $(echo $wrong)"; fi
done
echo "the headless modes map no window, GL, sound or network library"

# A screenshot opens the window library from /usr/lib, and SDL and GL with it.
names=$(loaded_by --screenshot "$scratch/shot.png" --level 1 --frame 2 --size 90x160)
for needed in libhandoff_windowed.so libSDL2-2.0.so.0 libGLESv2.so.2; do
  grep -qx "$needed" <<<"$names" || fail "a screenshot did not open $needed: $(echo $names)"
done

log=$(run --screenshot "$scratch/shot.png" --level 1 --frame 30 --size 270x480 2>&1) || fail "screenshot: $log"
if grep -i "^Font " <<<"$log"; then fail "the font did not load"; fi
file "$scratch/shot.png" | grep -q "PNG image data, 270 x 480" || fail "screenshot: $(file "$scratch/shot.png")"
echo "screenshot drawn with the game's baked font"
