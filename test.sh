#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test (also under ASan+UBSan).
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
jobs=$(nproc)
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy MEADOW_VIDEO=headless
# A whole build at a time: each test executable compiled as one source with line tables only, linked by mold.
fast=(-DMEADOW_UNITY_TESTS=ON -DMEADOW_TESTS_LINES_ONLY=ON -DMEADOW_LINKER=mold)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMEADOW_BENCH=ON "${fast[@]}"
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure
if [ "${MEADOW_SKIP_SANITIZE:-0}" != 1 ]; then
  # The game data is the release build's generator's (the same bytes, checked by a test under the sanitizers).
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMEADOW_SANITIZE=ON -DMEADOW_BENCH=OFF "${fast[@]}" \
    -DMEADOW_ASSETGEN="$PWD/build/tools/meadow_assetgen"
  cmake --build build-asan -j "$jobs"
  ctest --test-dir build-asan -j "$jobs" --output-on-failure
fi
