#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each for SECONDS
# (default 30) on its committed corpus. Findings (crash-*, leak-*, timeout-*) are written to
# build/fuzz/findings/<target>/. Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(TemplateFuzzer ConfigFuzzer GltfFuzzer PrefsFuzzer)
bash scripts/install-deps.sh
[ -f build/fuzz/build.ninja ] || cmake --preset fuzz >/dev/null
build_targets=()
for t in "${targets[@]}"; do build_targets+=("fuzz_$t"); done
cmake --build --preset fuzz -j"$(nproc)" --target "${build_targets[@]}"
status=0
for t in "${targets[@]}"; do
  corpus="fuzz/corpus/$(echo "${t%Fuzzer}" | tr '[:upper:]' '[:lower:]')"
  findings="build/fuzz/findings/$t"
  mkdir -p "$corpus" "$findings"
  echo "== $t for ${seconds}s on $corpus"
  # The merged corpus stays in the build folder; commit new inputs by hand when they matter.
  work="build/fuzz/corpus-work/$t"
  mkdir -p "$work"
  if ! ASAN_OPTIONS=detect_leaks=1 "build/fuzz/fuzz/fuzz_$t" -max_total_time="$seconds" -max_len=65536 \
      -artifact_prefix="$findings/" -print_final_stats=1 "$work" "$corpus" 2>"$findings/log.txt"; then
    echo "   FINDING: see $findings"
    status=1
  fi
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$findings/log.txt" | sed 's/^/   /'
done
exit $status
