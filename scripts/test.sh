#!/usr/bin/env bash
# Installs what is missing, builds with the sanitizers on and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${HANDOFF_TEST_PRESET:-ci}"
bash scripts/build.sh "$preset"
ctest --preset "$preset" -j"$(nproc)"
