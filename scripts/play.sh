#!/usr/bin/env bash
# Installs what is missing, builds the release binary and starts the game.
# Extra arguments go to the game (see `build/release/handoff --help`).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh release
exec build/release/handoff "$@"
