#!/usr/bin/env bash
# Renders the web app's icons with the game's own renderer: a square shot of level 1's scene
# (without the HUD) at each size phones ask for (180 for iOS, 192 and 512 for Android), drawn at
# that size, not scaled.
# usage: web-icons.sh DESKTOP_BINARY OUT_DIR
set -euo pipefail
binary="$1" out="$2"
mkdir -p "$out"
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
display=()
if [ -z "${DISPLAY:-}" ]; then display=(xvfb-run -a -s "-screen 0 1024x1024x24"); fi
for size in 180 192 512; do
  "${display[@]}" "$binary" --data-dir "$data" --screenshot "$out/icon-$size.png" --level 1 --frame 40 \
    --size "${size}x${size}" --no-hud 2>/dev/null
done
