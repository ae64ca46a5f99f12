#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test (also under ASan+UBSan).
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
jobs=$(nproc)
# Release tests twice as many as cores at once: many of them spend their time waiting on sockets,
# child processes and timeouts. The sanitizer build's keep the cores busy as they are.
release_test_jobs=$((2 * jobs))
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy MEADOW_VIDEO=headless
# A whole build at a time: each test executable compiled as one source, line tables only, linked by mold.
fast=(-DMEADOW_UNITY_TESTS=ON -DMEADOW_LINES_ONLY=ON -DMEADOW_LINKER=mold)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMEADOW_BENCH=ON "${fast[@]}" \
  -DMEADOW_TESTS_UNOPTIMISED=ON
if [ "${MEADOW_SKIP_SANITIZE:-0}" = 1 ]; then
  cmake --build build -j "$jobs"
  exec ctest --test-dir build -j "$release_test_jobs" --output-on-failure
fi
# The sanitizer build is configured while the release build compiles: one core's few seconds.
# The game data is the release build's generator's (the same bytes, checked by a test under the sanitizers).
mkdir -p build-asan
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMEADOW_SANITIZE=ON -DMEADOW_BENCH=OFF "${fast[@]}" \
  -DMEADOW_ASSETGEN="$PWD/build/tools/meadow_assetgen" > build-asan/configure.log 2>&1 &
asan_configure=$!
cmake --build build -j "$jobs"
wait $asan_configure || { cat build-asan/configure.log; exit 1; }
# The release tests run while the sanitizer build compiles, whose steps fill the cores they leave idle.
ctest --test-dir build -j "$release_test_jobs" --output-on-failure > build/ctest.log 2>&1 &
release_tests=$!
trap 'kill $release_tests 2>/dev/null || true' EXIT
cmake --build build-asan -j "$jobs"
release_status=0
wait $release_tests || release_status=$?
trap - EXIT
echo "== release tests"
cat build/ctest.log
[ "$release_status" = 0 ] || exit "$release_status"
echo "== tests under ASan+UBSan"
# One more than cores: the network tests spend half a minute waiting for commands to give up.
ctest --test-dir build-asan -j "$((jobs + 1))" --output-on-failure
