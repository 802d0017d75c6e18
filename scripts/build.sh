#!/usr/bin/env bash
# Installs what is missing, then configures and builds one preset (default: release): every
# target, or only the TARGETs named (and what they need).
#   scripts/build.sh [PRESET [TARGET...]]
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-release}"
shift || true
bash scripts/install-deps.sh
[ -f "build/$preset/build.ninja" ] || cmake --preset "$preset" >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build --preset "$preset" -j"$(nproc)" "${targets[@]}"
