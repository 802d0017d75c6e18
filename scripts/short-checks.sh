#!/usr/bin/env bash
# The short versions of the long measurements, for CI after the tests: 100 soak levels in one
# process, 20 kill runs and 10 kills of a purchase, one short run of the headless benchmarks
# (bench.sh --quick), 30 s of fuzzing per target.
# Each fails the build on what its long version would report (a sanitizer report or leak, an
# inconsistent or damaged save, a benchmark that cannot play its level, a fuzzer finding).
# The fuzzers take one core, one target after the other, while the rest run on the others.
#   scripts/short-checks.sh [BUILD_DIR]   (default build/ci: the sanitizer build of scripts/test.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/ci}"
export HANDOFF_SKIP_DEPS=1
cmake --build "$build" -j"$(nproc)" --target handoff bench_SoakLevels bench_LevelCost bench_ProgressSave >/dev/null

section() { echo "== $1 ($(date -u +%H:%M:%S))"; }

mkdir -p build
fuzz_log=build/short-checks-fuzz.log
fuzzers=$(( $(nproc) > 2 ? $(nproc) / 2 : 1 ))
section "fuzzing: 30 s per target, $fuzzers at a time, in the background"
FUZZ_PRESET="$(basename "$build")" FUZZ_PARALLEL="$fuzzers" bash scripts/fuzz.sh 30 >"$fuzz_log" 2>&1 &
fuzz_pid=$!

status=0
section "soak: 100 levels in one process"
"$build/bench/bench_SoakLevels" --levels 100 --sample-every 50 --schedules build/soak-schedules.txt || status=1

section "crash safety: 20 kill runs, 10 purchase kills"
CRASH_SCHEDULES=build/soak-schedules.txt bash scripts/crash-safety.sh 20 "$build/handoff" || status=1

section "benchmarks, short"
bash scripts/bench.sh --quick --build "$build" || status=1

section "fuzzing (waiting for it to end)"
wait "$fuzz_pid" || status=1
cat "$fuzz_log"
section "done"
exit "$status"
