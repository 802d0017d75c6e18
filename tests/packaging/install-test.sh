#!/usr/bin/env bash
# Installs a build into a fresh prefix and plays from there the way a player would: from
# another working folder, with HANDOFF_ASSETS_DIR unset and no path back into the build or
# source tree. Then checks the desktop entry, the metainfo, the icons, the man page and the
# licences that came with it, and that the prefix still works once moved.
#   tests/packaging/install-test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/handoff-install-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
bin="$prefix/bin/handoff"
[ -x "$bin" ] || fail "no $bin"

# Nothing installed may lead back into the build tree: no RUNPATH of it, no link to it.
for file in "$bin" "$prefix"/lib/handoff/*.so; do
  [ -e "$file" ] || continue
  runpath=$(readelf -d "$file" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
  case "$runpath" in
    *"$build"*|*"$source_dir"*) fail "$file has RUNPATH $runpath into the build or source tree" ;;
  esac
  case "$runpath" in ''|'$ORIGIN'*) ;; *) fail "$file has RUNPATH $runpath, not relative to itself" ;; esac
done
# The installed program holds the game's code and needs only system libraries; its one private
# library, the window library, needs only system libraries too (it takes the engine from the
# program that opens it), and every one of them is found.
loaded=$(ldd "$bin")
if grep -q "libhandoff" <<<"$loaded"; then fail "the installed program links a library of the game: $loaded"; fi
if grep -q "not found" <<<"$loaded"; then fail "a library is missing: $loaded"; fi
windowed="$prefix/lib/handoff/libhandoff_windowed.so"
[ -f "$windowed" ] || fail "no window library in $prefix/lib/handoff"
needed=$(readelf -d "$windowed" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
if grep -q "libhandoff" <<<"$needed"; then fail "the window library names a library of the game: $needed"; fi
if ldd "$windowed" | grep -q "not found"; then fail "a library of the window library is missing: $(ldd "$windowed")"; fi
# The installed JSON files lost their indentation, not a value.
/usr/bin/env python3 - "$source_dir/assets" "$prefix/share/handoff" <<'PY' || fail "an installed JSON file differs from its source"
import json, pathlib, sys
source, installed = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
for file in source.rglob("*"):
    if file.suffix in {".json", ".gltf"}:
        copy = installed / file.relative_to(source)
        if json.loads(file.read_text()) != json.loads(copy.read_text()):
            sys.exit(f"{copy} does not hold what {file} does")
        if "\n " in copy.read_text():
            sys.exit(f"{copy} is still indented")
PY
if find "$prefix" -type l -lname "$source_dir*" | grep -q .; then fail "a link into the source tree was installed"; fi

for f in share/applications/org.handoff.Handoff.desktop share/metainfo/org.handoff.Handoff.metainfo.xml \
         share/man/man6/handoff.6 share/doc/handoff/LICENSE share/doc/handoff/LICENSE.fonts \
         share/handoff/config.json share/handoff/Levels/1.json share/handoff/Fonts/DejaVuSans-Bold.font; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
for size in 512 256 128 64 48 32 16; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/org.handoff.Handoff.png"
  file "$icon" | grep -q "PNG image data, $size x $size, 8-bit/color RGBA" || fail "icon $size: $(file "$icon")"
done
desktop-file-validate "$prefix/share/applications/org.handoff.Handoff.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$prefix/share/metainfo/org.handoff.Handoff.metainfo.xml" >/dev/null \
  || fail "metainfo: $(appstreamcli validate --no-net "$prefix/share/metainfo/org.handoff.Handoff.metainfo.xml")"

# The man page renders without a warning and names every option the program's --help does.
man_warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man6/handoff.6" 2>&1 >/dev/null)
[ -z "$man_warnings" ] || fail "man page warnings: $man_warnings"
man_text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$prefix/share/man/man6/handoff.6" 2>/dev/null)
for option in $("$bin" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
  grep -q -- "$option" <<<"$man_text" || fail "the man page does not describe $option"
done
grep -q "$(sed -n 's/^project(Handoff VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")" <<<"$man_text" \
  || fail "the man page does not name the project's version"

play() { # play PREFIX: a short won level from an unrelated working folder with a fresh home
  local home="$scratch/home-$RANDOM"
  mkdir -p "$home"
  (cd / && env -u HANDOFF_ASSETS_DIR -u HANDOFF_DATA_DIR -u XDG_DATA_HOME -u XDG_STATE_HOME -u XDG_CONFIG_HOME \
     HOME="$home" "$1/bin/handoff" "${@:2}")
}
"$bin" --version | grep -Eq '^handoff [0-9]+\.[0-9]+\.[0-9]+ \(commit ([0-9a-f]{12}(-modified)?|unknown)\)$' \
  || fail "--version: $("$bin" --version)"
taps=$("$build/handoff" --solve 1 2>/dev/null | sed -n 's/^win=//p')
result=$(play "$prefix" --headless --level 1 --taps "$taps" 2>/dev/null)
[[ "$result" == "level=1 outcome=won "* ]] || fail "installed run: $result"

# The installed program reads the installed assets and nothing else: without them it stops and
# says where they belong.
mv "$prefix/share/handoff/config.json" "$scratch/config.json"
if out=$(play "$prefix" --headless --frames 5 2>&1); then fail "ran without its config: $out"; fi
grep -q "$prefix/bin/../share/handoff\|$prefix/share/handoff" <<<"$out" || fail "the error does not name the installed assets: $out"
mv "$scratch/config.json" "$prefix/share/handoff/config.json"

# A mode that draws opens the installed window library, which finds everything it takes from
# the program (a name the program does not export stops it here). The program is started by its
# name through PATH, as the desktop entry starts it.
shot=$(cd / && env -u HANDOFF_ASSETS_DIR -u HANDOFF_DATA_DIR PATH="$prefix/bin:$PATH" ASAN_OPTIONS=detect_leaks=0 \
  HOME="$scratch/home-shot" handoff --screenshot "$scratch/shot.png" --level 1 --frame 2 --size 90x160 2>&1) \
  || fail "installed screenshot: $shot"
file "$scratch/shot.png" | grep -q "PNG image data, 90 x 160" || fail "installed screenshot: $(file "$scratch/shot.png")"

# A moved prefix still finds everything.
mv "$prefix" "$scratch/moved"
result=$(play "$scratch/moved" --headless --level 1 --taps "$taps" 2>/dev/null)
[[ "$result" == "level=1 outcome=won "* ]] || fail "moved prefix: $result"
echo "installed, played from / and from a moved prefix: $result"
