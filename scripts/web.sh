#!/usr/bin/env bash
# Builds the browser build (WebAssembly + WebGL2) and serves it on 127.0.0.1 for a browser on
# this machine, printing the address. With --build-only it builds and exits.
#   build/web/handoff.html  one self-contained file that also opens from disk
#   build/web/split/        the hosted, installable page (html, js, wasm, data, manifest, icons,
#                           service worker)
# Options: --build-only, --port N (default 8080). The icons are drawn by the desktop game
# (HANDOFF_DESKTOP_BINARY, default build/release/handoff, built when missing).
set -euo pipefail
cd "$(dirname "$0")/.."
build_only=0
port=8080
while [ $# -gt 0 ]; do
  case "$1" in
    --build-only) build_only=1 ;;
    --port) port="$2"; shift ;;
    *) echo "usage: scripts/web.sh [--build-only] [--port N]" >&2; exit 2 ;;
  esac
  shift
done

bash scripts/install-deps.sh --web
source scripts/web-env.sh
jobs="${HANDOFF_WEB_JOBS:-$(nproc)}"
HANDOFF_WEB_JOBS="$jobs" bash scripts/web-deps.sh
[ -f build/web/build.ninja ] || cmake --preset web >/dev/null
cmake --build --preset web -j"$jobs"

desktop="${HANDOFF_DESKTOP_BINARY:-build/release/handoff}"
if [ ! -x "$desktop" ]; then
  [ -f build/release/build.ninja ] || cmake --preset release >/dev/null
  cmake --build build/release -j"$jobs" --target handoff
  desktop=build/release/handoff
fi
bash scripts/web-icons.sh "$desktop" build/web/icons
python3 scripts/web-page.py build/web build/web/icons

[ "$build_only" = 1 ] && exit 0
exec python3 scripts/web-serve.py build/web/split "$port"
