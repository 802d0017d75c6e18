#!/usr/bin/env bash
# The short versions of the long measurements, for CI after the tests: 100 soak levels in one
# process, 20 kill runs, a few hundred frames of every benchmark, 30 s of fuzzing per target.
# Each fails the build on what its long version would report (a sanitizer report or leak, an
# inconsistent or damaged save, a benchmark that cannot play its level, a fuzzer finding).
#   scripts/short-checks.sh [BUILD_DIR]   (default build/ci: the sanitizer build of scripts/test.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/ci}"
export HANDOFF_SKIP_DEPS=1
cmake --build "$build" -j"$(nproc)" --target handoff bench_SoakLevels bench_LevelCost bench_ProgressSave >/dev/null

section() { echo "== $1 ($(date -u +%H:%M:%S))"; }

section "soak: 100 levels in one process"
"$build/bench/bench_SoakLevels" --levels 100 --sample-every 50 --schedules build/soak-schedules.txt

section "crash safety: 20 kill runs"
CRASH_SCHEDULES=build/soak-schedules.txt bash scripts/crash-safety.sh 20 "$build/handoff"

section "benchmarks, short"
bash scripts/bench.sh --quick --build "$build"

section "fuzzing: 30 s per target"
# One target per core at a time, each for 30 s of its own.
FUZZ_PRESET="$(basename "$build")" FUZZ_PARALLEL="$(nproc)" bash scripts/fuzz.sh 30
section "done"
