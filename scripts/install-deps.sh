#!/usr/bin/env bash
# Installs every Debian package that building, playing and testing Handoff needs.
# Safe to run again: it installs only what is missing and prints nothing when all is there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libsdl2-dev libgles-dev libegl-dev libgl1-mesa-dri
  libbullet-dev libglm-dev nlohmann-json3-dev libsqlite3-dev sqlite3
  libtinygltf-dev libstb-dev fonts-dejavu-core libimgui-dev
  libcurl4-openssl-dev ca-certificates
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth libxtst-dev clang libclang-rt-14-dev python3 strace
  desktop-file-utils appstream file man-db
)
# Making and checking the Debian package (scripts/make-deb.sh): `install-deps.sh --packaging`.
if [ "${1:-}" = "--packaging" ]; then
  packages+=(dpkg-dev fakeroot lintian binutils)
fi

# The browser build (scripts/web.sh, its test): the compiler, the browser the tests drive, the
# font cutter, what fetching Debian's source packages needs, and tclsh (SQLite makes its one-file
# source with it). Asked for with --web only, so that the play and test commands stay light.
web_packages=(
  emscripten chromium fonts-dejavu-core fonttools dpkg-dev xz-utils tcl
)
if [ "${1:-}" = "--web" ]; then
  packages+=("${web_packages[@]}")
  # npm comes with some nodejs builds; Debian's is a package of its own.
  command -v npm >/dev/null || packages+=(npm)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
