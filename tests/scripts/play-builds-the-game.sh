#!/usr/bin/env bash
# The play command builds the game and what it needs, not the tests and benchmarks; the test
# command builds everything. Both are run with a stand-in for cmake on the PATH that records
# what it was asked to build (and builds nothing), so the check takes no time.
#   tests/scripts/play-builds-the-game.sh SOURCE_DIR
set -euo pipefail
source_dir="$1"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A copy of the scripts in a tree of their own, so that the stand-in's build folder is the copy's.
mkdir -p "$scratch/tree/scripts" "$scratch/bin"
cp "$source_dir"/scripts/{play,test,build,install-deps}.sh "$scratch/tree/scripts/"
cat >"$scratch/bin/cmake" <<'STUB'
#!/usr/bin/env bash
echo "cmake $*" >>"$CMAKE_CALLS"
if [ "${1:-}" = "--preset" ]; then mkdir -p "build/$2" && touch "build/$2/build.ninja"; fi
exit 0
STUB
cat >"$scratch/bin/ctest" <<'STUB'
#!/usr/bin/env bash
echo "ctest $*" >>"$CMAKE_CALLS"
STUB
chmod +x "$scratch/bin/cmake" "$scratch/bin/ctest"
# The game the play command starts at the end: a stand-in that says it ran.
mkdir -p "$scratch/tree/build/release"
printf '#!/usr/bin/env bash\necho "game started $*"\n' >"$scratch/tree/build/release/handoff"
chmod +x "$scratch/tree/build/release/handoff"

export CMAKE_CALLS="$scratch/play.calls"
out=$(PATH="$scratch/bin:$PATH" bash "$scratch/tree/scripts/play.sh" --version)
grep -q "game started --version" <<<"$out" || fail "play.sh did not start the game: $out"
build_line=$(grep '^cmake --build' "$CMAKE_CALLS") || fail "play.sh built nothing: $(cat "$CMAKE_CALLS")"
grep -q -- '--target handoff$' <<<"$build_line" || fail "play.sh builds more than the game: $build_line"

export CMAKE_CALLS="$scratch/test.calls"
PATH="$scratch/bin:$PATH" HANDOFF_TEST_PRESET=ci bash "$scratch/tree/scripts/test.sh" >/dev/null
build_line=$(grep '^cmake --build' "$CMAKE_CALLS") || fail "test.sh built nothing"
if grep -q -- '--target' <<<"$build_line"; then fail "test.sh builds only some targets: $build_line"; fi
grep -q '^ctest --preset ci' "$CMAKE_CALLS" || fail "test.sh ran no tests: $(cat "$CMAKE_CALLS")"
echo "play.sh: $(grep '^cmake --build' "$scratch/play.calls"); test.sh: $build_line"
