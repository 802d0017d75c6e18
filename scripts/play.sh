#!/usr/bin/env bash
# Installs what is missing, builds the release binary (the game and what it needs, not the
# tests and benchmarks: scripts/test.sh builds those) and starts the game.
# Extra arguments go to the game (see `build/release/handoff --help`).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh release handoff
exec build/release/handoff "$@"
