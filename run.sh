#!/usr/bin/env bash
# Installs the dependencies, builds the game and runs it (in a window when a display is there).
set -euo pipefail
# The files and folders the game's settings name are the caller's: a relative one is made whole
# here, before the build changes into the clone.
for name in MEADOW_INPUT MEADOW_DUMP MEADOW_ROOT; do
  value=${!name:-}
  if [ -n "$value" ] && [ "${value#/}" = "$value" ]; then export "$name=${PWD%/}/$value"; fi
done
cd "$(dirname "$0")"
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMEADOW_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc)" --target meadow_game_dir
exec build/meadow-trail/meadow "$@"
