#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each for SECONDS (default 30)
# on its committed corpus and dictionary, one after the other (FUZZ_PARALLEL=N: N at a time).
# Findings (crash-*, leak-*, timeout-*, oom-*) are written to build/fuzz/findings/<target>/;
# new inputs go to build/fuzz/corpus-work/<target>/ (merge them into fuzz/corpus/ with
# scripts/fuzz-merge.sh). Prints one line per target: seconds, executions, executions per
# second, findings. Exit status 1 when any target found something.
# FUZZ_PRESET=ci uses the targets of the test build (scripts/test.sh) instead of building the
# fuzz preset.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(TemplateFuzzer ConfigFuzzer GltfFuzzer PrefsFuzzer AnimatorFuzzer)
[ "${HANDOFF_SKIP_DEPS:-0}" = 1 ] || bash scripts/install-deps.sh
preset="${FUZZ_PRESET:-fuzz}"
[ -f "build/$preset/build.ninja" ] || cmake --preset "$preset" >/dev/null
build_targets=()
for t in "${targets[@]}"; do build_targets+=("fuzz_$t"); done
cmake --build --preset "$preset" -j"$(nproc)" --target "${build_targets[@]}"

corpus_of() { echo "fuzz/corpus/$(echo "${1%Fuzzer}" | tr '[:upper:]' '[:lower:]')"; }

run_one() {
  local t="$1" corpus findings work dict=() maxlen=65536
  corpus="$(corpus_of "$t")"
  findings="build/fuzz/findings/$t"
  work="build/fuzz/corpus-work/$t"
  mkdir -p "$corpus" "$findings" "$work"
  rm -f "$findings"/crash-* "$findings"/leak-* "$findings"/timeout-* "$findings"/oom-*
  local d="fuzz/dict/$(basename "$corpus").dict"
  [ -f "$d" ] && dict=(-dict="$d")
  # The shipped models (the glTF seeds) are up to 90 KB.
  [ "$t" = GltfFuzzer ] && maxlen=131072
  ASAN_OPTIONS=detect_leaks=1 "build/$preset/fuzz/fuzz_$t" -max_total_time="$seconds" -max_len="$maxlen" \
    -timeout=10 -rss_limit_mb=4096 "${dict[@]}" -artifact_prefix="$findings/" -print_final_stats=1 \
    "$work" "$corpus" >"$findings/log.txt" 2>&1
}

summary() {
  local t="$1" status="$2" log="build/fuzz/findings/$1/log.txt" execs rate found
  execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
  rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
  found=$(find "build/fuzz/findings/$t" -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' | wc -l)
  printf '%-16s %5ss %10s execs %7s execs/s  findings: %s%s\n' "$t" "$seconds" "${execs:-0}" "${rate:-0}" "$found" \
    "$([ "$status" = 0 ] || echo "  FAILED, see build/fuzz/findings/$t/log.txt")"
}

# FUZZ_PARALLEL=N runs N targets at a time (each still gets its SECONDS of wall-clock time).
parallel="${FUZZ_PARALLEL:-1}"
status=0
declare -A rc
running=0
mkdir -p build/fuzz/findings
for t in "${targets[@]}"; do
  ( if run_one "$t"; then echo 0; else echo 1; fi ) >"build/fuzz/findings/$t.rc" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then wait -n || true; running=$((running - 1)); fi
done
wait
for t in "${targets[@]}"; do rc[$t]="$(cat "build/fuzz/findings/$t.rc")"; done
for t in "${targets[@]}"; do
  summary "$t" "${rc[$t]}"
  [ "${rc[$t]}" = 0 ] || status=1
done
exit $status
