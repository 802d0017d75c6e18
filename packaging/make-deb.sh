#!/usr/bin/env bash
# Makes the Debian package of the game from the `package` build (configured and built here if
# needed): the game in /usr/games, its window library in /usr/lib, its files in
# /usr/share/games/handoff, binaries stripped,
# dependencies worked out by dpkg-shlibdeps, the system's DejaVu fonts (fonts-dejavu-core)
# instead of a second copy. Prints lintian's report and fails on any lintian error.
#   packaging/make-deb.sh [OUT_DIR]     (default build/deb; needs scripts/install-deps.sh --packaging)
# The .deb's path is the last line of the output.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)
out=$(mkdir -p "${1:-build/deb}" && cd "${1:-build/deb}" && pwd)
build=build/package
umask 022

[ -f "$build/build.ninja" ] || cmake --preset package >/dev/null
cmake --build --preset package -j"$(nproc)" >/dev/null

version=$(sed -n 's/^project(Handoff VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
stage="$out/stage"
rm -rf "$stage"
DESTDIR="$stage" cmake --install "$build" --strip >/dev/null
# The game and its window library, opened only by a mode that draws.
mapfile -t binaries < <(echo "$stage/usr/games/handoff"; find "$stage/usr/lib" -name '*.so' | sort)
# As Debian's own packaging strips: the compilers' notes go too.
strip --remove-section=.comment --remove-section=.note "${binaries[@]}"

doc="$stage/usr/share/doc/handoff"
gzip -9n "$stage/usr/share/man/man6/handoff.6"
# Debian keeps the licences in one copyright file.
rm -f "$doc/LICENSE" "$doc/LICENSE.fonts"
cat > "$doc/copyright" <<COPYRIGHT
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: handoff
Comment: The game's text atlas (assets/Fonts/DejaVuSans-Bold.font) is drawn from DejaVu
 Sans Bold; no font file is in this package (the tuning overlay reads DejaVu Sans from
 fonts-dejavu-core).

Files: *
Copyright: 2026 The Handoff developers
License: Expat

Files: usr/share/games/handoff/assets/Fonts/*
Copyright: Bitstream, Inc.; the DejaVu fonts team
License: Bitstream-Vera
$(sed 's/^$/./; s/^/ /' "$source_dir/assets/Fonts/LICENSE.txt")

License: Expat
$(sed -n '3,$p' LICENSE | sed 's/^$/./; s/^/ /')
COPYRIGHT
commit=$(git -C "$source_dir" rev-parse --short=12 HEAD 2>/dev/null || echo unknown)
date_rfc2822=$(LC_ALL=C date -R -d "@$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null || date +%s)")
cat > "$out/changelog" <<CHANGELOG
handoff ($version) unstable; urgency=medium

  * Built from commit $commit.

 -- The Handoff developers <handoff@example.org>  $date_rfc2822
CHANGELOG
gzip -9n -c "$out/changelog" > "$doc/changelog.gz"

# dpkg-shlibdeps reads the names of the package from a control file beside it.
work="$out/shlibdeps"
rm -rf "$work" && mkdir -p "$work/debian"
printf 'Source: handoff\n\nPackage: handoff\nArchitecture: any\n' > "$work/debian/control"
# (The window library takes the engine's symbols from the game, which dpkg-shlibdeps warns about.)
shlibs=$(cd "$work" && dpkg-shlibdeps -O "${binaries[@]}" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
[ -n "$shlibs" ] || { echo "make-deb: dpkg-shlibdeps found no dependency" >&2; exit 1; }
# Opened with dlopen when an upload first needs it (src/platform/services/CurlLibrary.cpp), so
# dpkg-shlibdeps cannot see it: curl_multi_wakeup came with 7.68.
opened="libcurl4 (>= 7.68.0)"

mkdir -p "$stage/DEBIAN"
(cd "$stage" && find usr -type f -printf '%P\n' | sort | sed 's|^|usr/|' | xargs md5sum) > "$stage/DEBIAN/md5sums"
installed_size=$(du -sk --exclude=DEBIAN "$stage" | cut -f1)
cat > "$stage/DEBIAN/control" <<CONTROL
Package: handoff
Version: $version
Architecture: $arch
Maintainer: The Handoff developers <handoff@example.org>
Installed-Size: $installed_size
Depends: $shlibs, $opened, fonts-dejavu-core
Section: games
Priority: optional
Description: pass the ball along a row of team-mates into the goal
 A row of team-mates stands along a course. The first tap sets the ball
 holder running; every later tap passes the ball to the nearest team-mate
 ahead, or into the goal when none is ahead. Defenders patrol between them:
 one that touches the holder or the flying ball takes it, and the level is
 lost. Ten hand-built levels repeat with growing numbers.
CONTROL

deb="$out/handoff_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "== lintian"
lintian --fail-on error --tag-display-limit 0 "$deb" 2> >(grep -v "running with root privileges" >&2) || { echo "make-deb: lintian reports an error" >&2; exit 1; }
echo "$deb"
