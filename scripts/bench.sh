#!/usr/bin/env bash
# Runs every benchmark and writes docs/performance.md: the machine, the date, the command, and
# for each figure the median over repeated runs with its ratio to a baseline measured in the
# same run. Raw outputs stay in build/bench/.
#
#   scripts/bench.sh                  the full set (5 runs each), into docs/performance.md
#   scripts/bench.sh --runs 9         more runs
#   scripts/bench.sh --quick          a short version for CI: one run, templates 1 and 10, the
#                                     generated levels of 10 and 100, no level check, no window
#                                     and no profile; written to build/bench/performance-quick.md.
#                                     Its figures mean nothing, but every benchmark in it fails
#                                     the script when it cannot play its level.
#   --build DIR                       use an existing configured build tree (a release one for
#                                     figures worth reading); its targets are brought up to date.
#                                     Default: build/release, configured here if missing.
#
# Pin it to cores that nothing else uses, e.g. `taskset -c 6-9 bash scripts/bench.sh`; the page
# records the cores it ran on and the load average at the start and the end. With perf
# installed (and perf_event_paranoid at most 2), the full run also samples where the time of
# the generated level of 1,000 goes, its set-up and its frames apart.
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
build="${build%/}"
if [ "$build" = build/release ]; then
  [ -f build/release/CMakeCache.txt ] || cmake --preset release >/dev/null
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "bench.sh: $build is not a configured build tree; configure it first, e.g." >&2
  echo "  cmake -S . -B $build -G Ninja -DCMAKE_BUILD_TYPE=Release" >&2
  exit 2
fi
targets=(handoff bench_LevelCost bench_ProgressSave)
[ "$quick" = 1 ] || targets+=(bench_RenderBench bench_EmptyWindow)
# nproc counts only the cores this script may run on (taskset).
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"
bin="$(cd "$build" && pwd)"

raw=build/bench
mkdir -p "$raw"
rm -f "$raw"/*.txt "$raw"/*.json "$raw"/*.data "$raw"/load-start "$raw"/load-end "$raw"/started "$raw"/finished "$raw"/commit "$raw"/changes
cut -d' ' -f1-3 /proc/loadavg >"$raw/load-start"
date +%s >"$raw/started"
git rev-parse --short HEAD >"$raw/commit"
git status --porcelain --untracked-files=no >"$raw/changes"
cost="$bin/bench/bench_LevelCost"
step() { echo "== $1 ($(date -u +%H:%M:%S))" >&2; }

# Samples one phase (setup or frames) of the generated level of 1,000 with perf, into
# $raw/profile-PHASE.txt: the functions by their share of the samples.
profile() {
  local phase="$1" fifo
  fifo="$(mktemp -d)"
  mkfifo "$fifo/ctl" "$fifo/ack"
  perf record -q -e cpu-clock -F 999 -D -1 --control "fifo:$fifo/ctl,$fifo/ack" -o "$raw/perf-$phase.data" -- \
    env HANDOFF_PERF_CONTROL="$fifo/ctl" HANDOFF_PERF_ACK="$fifo/ack" HANDOFF_PERF_PHASE="$phase" \
    "$cost" --generated 1000 --frames 300 --runs 1 >/dev/null 2>"$raw/perf-$phase.log"
  perf report -i "$raw/perf-$phase.data" --no-children --sort symbol --stdio --percent-limit 1.5 \
    >"$raw/profile-$phase.txt" 2>/dev/null
  rm -rf "$fifo"
}

if [ "$quick" = 1 ]; then
  step "frames of templates 1 and 10"; "$cost" --templates 1,10 --runs 1 >"$raw/levels.txt"
  step "set-up of template 1"; "$cost" --setup 1 --runs 1 >"$raw/setup.txt"
  step "generated levels"; "$cost" --generated 10,100 --frames 100 --runs 1 >"$raw/generated.txt"
  step "progress save"
  (cd "$raw" && "$bin/bench/bench_ProgressSave" --benchmark_min_time=0.05 --benchmark_format=json >save.json)
else
  step "frames of every template"; "$cost" --templates 1-10 --runs "$runs" >"$raw/levels.txt"
  step "set-up of every template"; "$cost" --setup 1-10 --runs "$runs" >"$raw/setup.txt"
  step "level check"; "$cost" --check --runs "$runs" >"$raw/check.txt"
  step "generated levels"; "$cost" --generated 10,100,1000 --frames 300 --runs "$runs" >"$raw/generated.txt"
  step "progress save"
  (cd "$raw" && "$bin/bench/bench_ProgressSave" --benchmark_repetitions="$runs" --benchmark_format=json \
    >save.json)
  # 660 frames: level 10 from its set-up to its victory with the bot's taps.
  step "window, under Xvfb"; "$bin/bench/bench_RenderBench" --runs "$runs" --frames 660 >"$raw/render.txt"
  if command -v perf >/dev/null && [ "$(cat /proc/sys/kernel/perf_event_paranoid)" -le 2 ]; then
    step "profile of the generated level of 1,000: set-up"; profile setup
    step "profile of the generated level of 1,000: frames"; profile frames
  else
    echo "bench.sh: no usable perf, the page goes without profiles" >&2
  fi
fi

date +%s >"$raw/finished"
cut -d' ' -f1-3 /proc/loadavg >"$raw/load-end"
mkdir -p "$(dirname "$out")"
python3 scripts/bench_report.py --raw "$raw" --runs "$runs" --build "$build" --command "$command_line" \
  $([ "$quick" = 1 ] && echo --quick) >"$out"
echo "wrote $out" >&2
