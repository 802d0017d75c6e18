#!/usr/bin/env bash
# Runs every benchmark and writes docs/performance.md: the machine, the date, the command, and
# for each figure the median over repeated runs with its ratio to a baseline measured in the
# same run. Raw outputs stay in build/bench/.
#
#   scripts/bench.sh                  the full set (5 runs each), into docs/performance.md
#   scripts/bench.sh --runs 9         more runs
#   scripts/bench.sh --quick          a short version for CI: one run, templates 1 and 10, the
#                                     generated levels of 10 and 100, no level check and no
#                                     window; written to build/bench/performance-quick.md
#   --build DIR                       use an existing build (default: build/release, built here)
set -euo pipefail
cd "$(dirname "$0")/.."
command_line="scripts/bench.sh${*:+ $*}"
runs=5
quick=0
build=build/release
out=docs/performance.md
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1; runs=1; out=build/bench/performance-quick.md ;;
    --runs) runs="$2"; shift ;;
    --build) build="$2"; shift ;;
    --out) out="$2"; shift ;;
    *) echo "usage: scripts/bench.sh [--quick] [--runs N] [--build DIR] [--out FILE]" >&2; exit 2 ;;
  esac
  shift
done

[ "${HANDOFF_SKIP_DEPS:-0}" = 1 ] || bash scripts/install-deps.sh
if [ "$build" = build/release ]; then
  [ -f build/release/build.ninja ] || cmake --preset release >/dev/null
fi
targets=(handoff bench_LevelCost bench_ProgressSave)
[ "$quick" = 1 ] || targets+=(bench_RenderBench bench_EmptyWindow)
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

raw=build/bench
mkdir -p "$raw"
rm -f "$raw"/*.txt "$raw"/*.json "$raw"/load-start
cut -d' ' -f1-3 /proc/loadavg >"$raw/load-start"
cost="$build/bench/bench_LevelCost"
step() { echo "== $1" >&2; }

if [ "$quick" = 1 ]; then
  step "frames of templates 1 and 10"; "$cost" --templates 1,10 --runs 1 >"$raw/levels.txt"
  step "set-up of template 1"; "$cost" --setup 1 --runs 1 >"$raw/setup.txt"
  step "generated levels"; "$cost" --generated 10,100 --frames 100 --runs 1 >"$raw/generated.txt"
  step "progress save"
  (cd "$raw" && "$OLDPWD/$build/bench/bench_ProgressSave" --benchmark_min_time=0.05 --benchmark_format=json \
    >save.json)
else
  step "frames of every template"; "$cost" --templates 1-10 --runs "$runs" >"$raw/levels.txt"
  step "set-up of every template"; "$cost" --setup 1-10 --runs "$runs" >"$raw/setup.txt"
  step "level check"; "$cost" --check --runs "$runs" >"$raw/check.txt"
  step "generated levels"; "$cost" --generated 10,100,1000 --frames 300 --runs "$runs" >"$raw/generated.txt"
  step "progress save"
  (cd "$raw" && "$OLDPWD/$build/bench/bench_ProgressSave" --benchmark_repetitions="$runs" \
    --benchmark_format=json >save.json)
  step "window, under Xvfb"; "$build/bench/bench_RenderBench" --runs "$runs" --frames 300 >"$raw/render.txt"
fi

mkdir -p "$(dirname "$out")"
python3 scripts/bench_report.py --raw "$raw" --runs "$runs" --build "$build" --command "$command_line" \
  $([ "$quick" = 1 ] && echo --quick) >"$out"
echo "wrote $out" >&2
