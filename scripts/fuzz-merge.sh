#!/usr/bin/env bash
# Folds what the fuzzers found (build/fuzz/corpus-work/<target>/, or the folders given after
# the target) into the committed corpora, minimised: libFuzzer's merge keeps the smallest set
# of inputs that reaches every feature the union reaches. Usage:
#   scripts/fuzz-merge.sh [TARGET [EXTRA_CORPUS_DIR...]]
set -euo pipefail
cd "$(dirname "$0")/.."
targets=("${1:-}")
[ -z "${targets[0]}" ] && targets=(TemplateFuzzer ConfigFuzzer GltfFuzzer PrefsFuzzer AnimatorFuzzer)
shift || true
extra=("$@")
for t in "${targets[@]}"; do
  corpus="fuzz/corpus/$(echo "${t%Fuzzer}" | tr '[:upper:]' '[:lower:]')"
  sources=("$corpus")
  [ -d "build/fuzz/corpus-work/$t" ] && sources+=("build/fuzz/corpus-work/$t")
  sources+=("${extra[@]}")
  merged=$(mktemp -d)
  maxlen=65536
  [ "$t" = GltfFuzzer ] && maxlen=131072
  "build/fuzz/fuzz/fuzz_$t" -merge=1 -max_len="$maxlen" -timeout=10 "$merged" "${sources[@]}" 2>&1 | grep -E "MERGE-OUTER: [0-9]+ new files" || true
  # Inputs the merge keeps are named by their hash; the hand-written seeds keep their names.
  find "$corpus" -type f ! -name 'seed-*' -delete
  for f in "$merged"/*; do
    h=$(basename "$f")
    [ -n "$(find "$corpus" -name 'seed-*' -exec cmp -s {} "$f" \; -print -quit)" ] || cp "$f" "$corpus/$h"
  done
  rm -rf "$merged"
  echo "$t: $(ls "$corpus" | wc -l) inputs, $(du -sk "$corpus" | cut -f1) KiB in $corpus"
done
