#!/usr/bin/env bash
# Folds what the fuzzers found (build/fuzz/corpus-work/<target>/, or the folders given after
# the target) into the committed corpora, minimised: libFuzzer's set-cover merge keeps a small
# set of inputs that reaches every code edge the union reaches (edges, not hit counts, so that
# the committed corpora stay small; a run grows the counters back within seconds). Usage:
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
  "build/fuzz/fuzz/fuzz_$t" -set_cover_merge=1 -use_counters=0 -max_len="$maxlen" -timeout=10 -rss_limit_mb=4096 \
    "$merged" "${sources[@]}" >"$merged.log" 2>&1 || { tail -5 "$merged.log" >&2; exit 1; }
  grep -E "MERGE-OUTER: [0-9]+ new files" "$merged.log" || true
  rm -f "$merged.log"
  # Inputs the merge keeps are named by their hash; the hand-written seeds keep their names.
  find "$corpus" -type f ! -name 'seed-*' -delete
  for f in "$merged"/*; do
    h=$(basename "$f")
    [ -n "$(find "$corpus" -name 'seed-*' -exec cmp -s {} "$f" \; -print -quit)" ] || cp "$f" "$corpus/$h"
  done
  rm -rf "$merged"
  # Variants of the two shipped character models are 90 KB each; their seeds are enough.
  find "$corpus" -type f ! -name 'seed-*' -size +50k -delete
  echo "$t: $(ls "$corpus" | wc -l) inputs, $(du -sk --apparent-size "$corpus" | cut -f1) KiB in $corpus"
done
