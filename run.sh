#!/usr/bin/env bash
# Installs the dependencies, builds the game and runs it (in a window when a display is there).
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMEADOW_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc)" --target meadow_game_dir
exec build/meadow-trail/meadow "$@"
