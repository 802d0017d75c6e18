#!/usr/bin/env bash
# Builds the third-party libraries of the browser build (SDL2, Bullet, SQLite, Dear ImGui) for
# WebAssembly from Debian's source packages, into .cache/web-deps/prefix. Each library is
# rebuilt only when its Debian version or its recipe below changes.
#
# The sources come through a private APT configuration whose only list is the system's own
# Debian archive with "Types: deb-src": the machine's APT set-up is not touched and nothing is
# fetched from anywhere else.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/web-env.sh

jobs="${HANDOFF_WEB_JOBS:-$(nproc)}"
root="$HANDOFF_WEB_DEPS"
prefix="$root/prefix"
apt_root="$root/apt"
sources="$root/sources"
mkdir -p "$prefix/lib" "$prefix/include" "$sources" "$apt_root"/{lists/partial,cache/archives/partial,etc/sources.list.d,etc/preferences.d}

# The private APT configuration: the system's Debian entries turned into source entries. A
# Debian 12 system keeps them in deb822 form (debian.sources: container and cloud images) or as
# one-line entries in sources.list (the installer, debootstrap).
rm -f "$apt_root"/etc/sources.list.d/debian-src.*
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
    > "$apt_root/etc/sources.list.d/debian-src.sources"
elif grep -q '^[[:space:]]*deb[[:space:]]' /etc/apt/sources.list 2>/dev/null; then
  sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list \
    > "$apt_root/etc/sources.list.d/debian-src.list"
else
  echo "web-deps: no Debian archive in /etc/apt/sources.list.d/debian.sources or /etc/apt/sources.list" >&2
  exit 1
fi
cat > "$apt_root/apt.conf" <<EOF
Dir::State::Lists "$apt_root/lists";
Dir::Cache "$apt_root/cache";
Dir::Etc::SourceList "/dev/null";
Dir::Etc::SourceParts "$apt_root/etc/sources.list.d";
Dir::Etc::Preferences "/dev/null";
Dir::Etc::PreferencesParts "$apt_root/etc/preferences.d";
APT::Sandbox::User "root";
EOF
export APT_CONFIG="$apt_root/apt.conf"

# The source index is fetched once; HANDOFF_WEB_DEPS_REFRESH=1 fetches it again.
if [ -z "$(ls "$apt_root/lists" | grep -v '^partial$\|^lock$' || true)" ] || [ "${HANDOFF_WEB_DEPS_REFRESH:-0}" = 1 ]; then
  echo "web-deps: reading Debian's source index"
  apt-get update -qq
fi

source_version() {
  apt-cache showsrc "$1" | awk '/^Version:/ {print $2}' | sort -V | tail -1
}

# Fetches and unpacks one source package (once per version); prints its folder.
fetch_source() {
  local package="$1" version="$2"
  local dir="$sources/$package-$version"
  if [ ! -f "$dir/.unpacked" ]; then
    rm -rf "$dir" "$dir.tmp"
    mkdir -p "$dir.tmp"
    (cd "$dir.tmp" && apt-get source -qq "$package=$version" >/dev/null 2>&1) || {
      echo "web-deps: cannot fetch the source of $package $version" >&2; exit 1; }
    local unpacked
    unpacked="$(find "$dir.tmp" -mindepth 1 -maxdepth 1 -type d | head -1)"
    mv "$unpacked" "$dir"
    rm -rf "$dir.tmp"
    touch "$dir/.unpacked"
  fi
  echo "$dir"
}

# Each recipe's own text is part of its cache key, so that changing a flag rebuilds it.
recipe_key() {
  declare -f "$1" | sha256sum | cut -c1-12
}

# Runs build_<name> unless the stamp for this version and recipe exists.
build_cached() {
  local name="$1" package="$2"
  local version key stamp
  version="$(source_version "$package")"
  if [ -z "$version" ]; then
    echo "web-deps: Debian has no source package $package" >&2
    exit 1
  fi
  key="$(recipe_key "build_$name")"
  stamp="$prefix/.stamp-$name"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$version $key" ]; then
    return
  fi
  echo "web-deps: building $name $version"
  local started=$SECONDS
  local src
  src="$(fetch_source "$package" "$version")"
  "build_$name" "$src"
  echo "$version $key" > "$stamp"
  echo "web-deps: $name $version built in $((SECONDS - started)) s"
}

# Compiles C/C++ files in parallel into $2 with compiler $3 and the flags up to "--", and
# archives them as $1.
compile_archive() {
  local archive="$1" objdir="$2" compiler="$3"; shift 3
  local -a flags=()
  while [ "$1" != "--" ]; do flags+=("$1"); shift; done
  shift
  mkdir -p "$objdir"
  printf '%s\n' "$@" | xargs -P "$jobs" -I{} sh -c \
    'f="$1"; shift; o="'"$objdir"'/$(basename "$f").o"; exec "$0" "$@" -c "$f" -o "$o"' \
    "$compiler" {} "${flags[@]}"
  rm -f "$archive"
  emar rcs "$archive" "$objdir"/*.o
}

build_sdl2() {
  local src="$1" out="$root/work/sdl2"
  rm -rf "$out"
  # No threads: the page must run without cross-origin isolation (from disk, in an advert).
  # The optimisation flags go to the Release flags only: CMake's many configure checks link a
  # test program each, and an optimised link costs emscripten a wasm-opt run.
  emcmake cmake -S "$src" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_THREADS=OFF -DSDL_PTHREADS=OFF \
    -DCMAKE_C_FLAGS_RELEASE="-Os -DNDEBUG" >/dev/null
  cmake --build "$out" -j"$jobs" >/dev/null
  cmake --install "$out" >/dev/null
}

build_bullet() {
  local src="$1" out="$root/work/bullet"
  rm -rf "$out"
  # Single precision, as Debian's own build; the three unity sources hold the whole library.
  compile_archive "$prefix/lib/libbullet.a" "$out" em++ -Os -fexceptions -DNDEBUG -I"$src/src" -- \
    "$src/src/btLinearMathAll.cpp" "$src/src/btBulletCollisionAll.cpp" "$src/src/btBulletDynamicsAll.cpp"
  rm -rf "$prefix/include/bullet"
  (cd "$src/src" && find . -name '*.h' -exec install -D -m 644 {} "$prefix/include/bullet/{}" \;)
}

build_sqlite() {
  local src="$1" out="$root/work/sqlite"
  rm -rf "$out"
  mkdir -p "$out"
  (cd "$out" && "$src/configure" --disable-tcl >/dev/null && make -s sqlite3.c >/dev/null)
  compile_archive "$prefix/lib/libsqlite3.a" "$out/obj" emcc -Os -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION \
    -DSQLITE_DQS=0 -- "$out/sqlite3.c"
  install -m 644 "$out/sqlite3.h" "$prefix/include/sqlite3.h"
}

build_imgui() {
  local src="$1" out="$root/work/imgui"
  rm -rf "$out"
  # The core and the SDL2 backend; the game draws ImGui with its own GL ES 3 code.
  compile_archive "$prefix/lib/libimgui.a" "$out" em++ -Os -fexceptions -DNDEBUG -I"$src" -I"$prefix/include/SDL2" -- \
    "$src/imgui.cpp" "$src/imgui_draw.cpp" "$src/imgui_tables.cpp" "$src/imgui_widgets.cpp" \
    "$src/backends/imgui_impl_sdl.cpp" "$src/misc/cpp/imgui_stdlib.cpp"
  rm -rf "$prefix/include/imgui"
  mkdir -p "$prefix/include/imgui/backends"
  install -m 644 "$src"/*.h "$src/misc/cpp/imgui_stdlib.h" "$prefix/include/imgui/"
  install -m 644 "$src/backends/imgui_impl_sdl.h" "$prefix/include/imgui/backends/"
}

started=$SECONDS
build_cached sdl2 libsdl2
build_cached bullet bullet
build_cached sqlite sqlite3
build_cached imgui imgui
echo "web-deps: ready in $prefix ($((SECONDS - started)) s)"
