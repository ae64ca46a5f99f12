#!/bin/sh
# Peak heap of the whole headless playthrough (tests/game/scripts/playthrough.txt) under massif.
# The emulated 32 MB upper-memory window is mapped, not allocated, so it is not counted. Goal: at
# most 8 MB.
#   bench/game/peak_heap.sh [BUILD_DIR]
set -e
build=${1:-build}
src=$(cd "$(dirname "$0")/../.." && pwd)
out=$(mktemp -d)
mkdir -p "$out/root"
env -u DISPLAY MEADOW_VIDEO=headless MEADOW_CLOCK=virtual SDL_AUDIODRIVER=dummy MEADOW_ROOT="$out/root" \
  MEADOW_INPUT="$src/tests/game/scripts/playthrough.txt" MEADOW_FRAMES=5000 \
  valgrind --tool=massif --massif-out-file="$out/massif.out" "$build/meadow-trail/meadow" >/dev/null 2>&1
peak=$(awk -F= '/^mem_heap_B=/ {h=$2} /^mem_heap_extra_B=/ {t=h+$2; if (t>m) m=t} END {print m}' "$out/massif.out")
echo "peak heap of the playthrough: $peak bytes ($((peak / 1024)) KB)"
rm -rf "$out"
