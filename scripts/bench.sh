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
#   --baseline REV                    the version the windowed frame is compared with, built here
#                                     in a worktree of its own under build/bench-baseline/ (default
#                                     38fce35; "none" leaves it out). Its render benchmark is this
#                                     tree's bench/RenderBench.cpp, so both play through the same
#                                     harness.
#
# Pin it to cores that nothing else uses, e.g. `taskset -c 6-9 bash scripts/bench.sh`; the page
# records the cores it ran on and the load average at the start and the end. With perf
# installed (and perf_event_paranoid at most 2), the full run also samples where the time of
# the generated level of 1,000 goes, its set-up and its frames apart. With valgrind installed,
# it also counts the instructions and simulated cache misses of a steady frame of the generated
# levels (callgrind; about two and a half minutes on four cores).
set -euo pipefail
cd "$(dirname "$0")/.."
command_line="scripts/bench.sh${*:+ $*}"
runs=5
quick=0
build=build/release
out=docs/performance.md
baseline=38fce35
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1; runs=1; out=build/bench/performance-quick.md ;;
    --runs) runs="$2"; shift ;;
    --build) build="$2"; shift ;;
    --out) out="$2"; shift ;;
    --baseline) baseline="$2"; shift ;;
    *) echo "usage: scripts/bench.sh [--quick] [--runs N] [--build DIR] [--out FILE] [--baseline REV|none]" >&2; exit 2 ;;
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
targets=(handoff bench_LevelCost bench_ProgressSave bench_AnalyticsOutboxBench bench_MixerBench)
[ "$quick" = 1 ] || targets+=(bench_RenderBench bench_EmptyWindow)
# nproc counts only the cores this script may run on (taskset).
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"
bin="$(cd "$build" && pwd)"

# The baseline version of the windowed frame: its own worktree and release build, with this tree's
# render benchmark (which uses only what that version already had).
baseline_build=""
if [ "$quick" = 0 ] && [ "$baseline" != none ]; then
  basedir="build/bench-baseline/$baseline"
  if [ ! -d "$basedir/.git" ] && [ ! -f "$basedir/.git" ]; then
    mkdir -p build/bench-baseline
    git worktree add --detach "$basedir" "$baseline" >/dev/null
  fi
  cp bench/RenderBench.cpp "$basedir/bench/RenderBench.cpp"
  [ -f "$basedir/build/release/CMakeCache.txt" ] || (cd "$basedir" && cmake --preset release >/dev/null)
  echo "== building $baseline for the windowed baseline" >&2
  cmake --build "$basedir/build/release" -j"$(nproc)" --target handoff bench_RenderBench
  baseline_build="$(cd "$basedir/build/release" && pwd)"
fi

raw=build/bench
mkdir -p "$raw"
rm -f "$raw"/*.txt "$raw"/*.json "$raw"/*.data "$raw"/*.out "$raw"/*.csv "$raw"/load-start "$raw"/load-end "$raw"/started "$raw"/finished "$raw"/commit "$raw"/changes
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

# The instructions and simulated cache misses of a steady frame of the generated levels: callgrind
# counts the frames of each level twice, over count_frames and over count_frames_long frames after
# the set-up (bench_LevelCost instruments only its timed frames, and --toggle-collect keeps only
# the game's step), and the report divides the difference by the difference in frames: the set-up,
# the first tap and the cold start of the simulated caches fall out. The counts repeat exactly,
# so one run of each is enough; they are counts, not times, so the runs share the cores. The
# cache model is valgrind's (two levels, LRU) with the sizes of the level-1 data cache and the L3
# of the machine the page is measured on, fixed here so that the figures do not depend on where
# it runs.
count_levels=(1000 300 100 10)
count_frames=20
count_frames_long=60
cache_model=(--I1=32768,8,64 --D1=32768,8,64 --LL=33554432,16,64)
count() {
  local n="$1" frames="$2" name="$raw/callgrind-$1-$2"
  valgrind --tool=callgrind --instr-atstart=no --toggle-collect='handoff::HeadlessSession::Step(int)' \
    --cache-sim=yes "${cache_model[@]}" --callgrind-out-file="$name.out" \
    "$cost" --generated "$n" --runs 1 --frames "$frames" >/dev/null 2>"$name.log" || return 1
  { echo "level $n frames $frames"; grep -E '^(events|summary|totals):' "$name.out"; } >"$name.txt"
  rm -f "$name.out"
}
counts() {
  local n frames failed=0 running=0
  echo "cache-model ${cache_model[*]}" >"$raw/callgrind-model.txt"
  for n in "${count_levels[@]}"; do
    for frames in "$count_frames_long" "$count_frames"; do
      if [ "$running" -ge "$(nproc)" ]; then
        wait -n || failed=1
        running=$((running - 1))
      fi
      count "$n" "$frames" &
      running=$((running + 1))
    done
  done
  while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
  done
  if [ "$failed" = 1 ]; then
    echo "bench.sh: a generated level did not play under callgrind; see $raw/callgrind-*.log" >&2
    exit 1
  fi
}

# Peak resident memory of whole headless processes: a replay of level 10 with the bot's winning
# taps, beside `handoff --version` (the process with everything loaded that does nothing).
memory() {
  local taps
  taps="$("$bin/handoff" --solve 10 2>/dev/null | sed -n 's/^win=//p')"
  for i in $(seq "$runs"); do
    /usr/bin/time -f "version %M" -a -o "$raw/memory.txt" "$bin/handoff" --version >/dev/null
    /usr/bin/time -f "headless %M" -a -o "$raw/memory.txt" "$bin/handoff" --headless --level 10 --taps "$taps" \
      --data-dir "$raw/memory-data" >/dev/null 2>&1
  done
  rm -rf "$raw/memory-data"
}

# What an install carries: `cmake --install` of the build into a scratch prefix, the game's
# binary and its own shared libraries stripped, and the installed assets; the system's libraries
# (and the desktop entry, icons, man page and licences) are not counted.
install_size() {
  local tmp assets
  tmp="$(mktemp -d)"
  cmake --install "$build" --prefix "$tmp" --strip >/dev/null
  assets="$(sed -n 's/^HANDOFF_INSTALL_ASSETSDIR:STRING=//p' "$build/CMakeCache.txt")"
  {
    for f in "$tmp"/bin/handoff "$tmp"/lib/handoff/*.so*; do
      [ -f "$f" ] && echo "file $(basename "$f") $(stat -c %s "$f")"
    done
    echo "assets $(du -sb "$tmp/${assets:-share/handoff}" | cut -f1)"
  } >"$raw/size.txt"
  rm -rf "$tmp"
}

if [ "$quick" = 1 ]; then
  step "frames of templates 1 and 10"; "$cost" --templates 1,10 --runs 1 >"$raw/levels.txt"
  step "set-up of template 1"; "$cost" --setup 1 --runs 1 >"$raw/setup.txt"
  step "generated levels"; "$cost" --generated 10,100 --frames 100 --runs 1 >"$raw/generated.txt"
  step "progress save"
  (cd "$raw" && "$bin/bench/bench_ProgressSave" --benchmark_min_time=0.05 --benchmark_format=json >save.json)
  step "analytics events"
  (cd "$raw" && "$bin/bench/bench_AnalyticsOutboxBench" --benchmark_min_time=0.05 --benchmark_format=json >outbox.json)
  step "sound mixer"
  "$bin/bench/bench_MixerBench" --benchmark_min_time=0.05 --benchmark_format=json >"$raw/mixer.json"
else
  step "frames of every template"; "$cost" --templates 1-10 --runs "$runs" >"$raw/levels.txt"
  step "set-up of every template"; "$cost" --setup 1-10 --runs "$runs" >"$raw/setup.txt"
  step "first set-up in a process"
  for i in $(seq "$runs"); do "$cost" --setup 10 --runs 1; done >"$raw/first-setup.txt"
  step "level check"; "$cost" --check --runs "$runs" >"$raw/check.txt"
  step "generated levels"; "$cost" --generated 10,100,1000 --frames 300 --runs "$runs" >"$raw/generated.txt"
  step "progress save"
  (cd "$raw" && "$bin/bench/bench_ProgressSave" --benchmark_repetitions="$runs" --benchmark_format=json \
    >save.json)
  step "analytics events"
  # Each repetition of a commit-to-disk benchmark can otherwise run for minutes on a busy disk.
  (cd "$raw" && "$bin/bench/bench_AnalyticsOutboxBench" --benchmark_repetitions="$runs" --benchmark_min_time=0.1 \
    --benchmark_format=json >outbox.json)
  step "sound mixer"
  "$bin/bench/bench_MixerBench" --benchmark_repetitions="$runs" --benchmark_format=json >"$raw/mixer.json"
  # 660 frames: level 10 from its set-up to its victory with the bot's taps, at 720 x 1280 on two
  # of the cores this script may use (a phone's share of a desktop; llvmpipe draws on as many
  # threads as it may run on).
  step "window, under Xvfb, on two cores"
  two="$(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' | while IFS=- read -r lo hi; do seq "$lo" "${hi:-$lo}"; done | head -2 | paste -sd,)"
  taskset -c "$two" "$bin/bench/bench_RenderBench" --runs "$runs" --frames 660 --size 720x1280 \
    ${baseline_build:+--baseline "$baseline_build" --baseline-name "$baseline"} --times "$raw/render-times.csv" \
    >"$raw/render.txt"
  echo "$two" >"$raw/render-cores"
  step "memory of the headless game"; memory
  if command -v perf >/dev/null && [ "$(cat /proc/sys/kernel/perf_event_paranoid)" -le 2 ]; then
    step "profile of the generated level of 1,000: set-up"; profile setup
    step "profile of the generated level of 1,000: frames"; profile frames
  else
    echo "bench.sh: no usable perf, the page goes without profiles" >&2
  fi
  if command -v valgrind >/dev/null; then
    step "instructions and simulated cache misses of the generated levels, under callgrind"; counts
  else
    echo "bench.sh: no valgrind, the page goes without instruction counts" >&2
  fi
fi

step "size of the stripped game and its assets"; install_size
date +%s >"$raw/finished"
cut -d' ' -f1-3 /proc/loadavg >"$raw/load-end"
mkdir -p "$(dirname "$out")"
# Debian's python, where matplotlib is installed, draws the pictures (a python of one's own may
# lack it; the page then goes without them).
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3
"$python" scripts/bench_report.py --raw "$raw" --runs "$runs" --build "$build" --command "$command_line" \
  --pictures "$(dirname "$out")" $([ "$quick" = 1 ] && echo --quick) >"$out"
echo "wrote $out" >&2
