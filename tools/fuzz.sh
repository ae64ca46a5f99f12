#!/usr/bin/env bash
# Runs one fuzz target under libFuzzer (clang, ASan + UBSan) for longer than CTest does.
#
#   tools/fuzz.sh                 lists the targets
#   tools/fuzz.sh TARGET [SECONDS] [LIBFUZZER OPTIONS...]
#
# Builds in build-fuzz/. New inputs libFuzzer finds go to build-fuzz/corpus/TARGET (seeded
# from tests/fuzz/corpus/TARGET); a failing input is saved in build-fuzz/ as crash-*,
# leak-* or timeout-*. Copy an input worth keeping into tests/fuzz/corpus/TARGET by hand.
set -euo pipefail
cd "$(dirname "$0")/.."
seeds=tests/fuzz/corpus

if [ $# -lt 1 ]; then
  echo "usage: $0 TARGET [SECONDS] [LIBFUZZER OPTIONS...]"
  echo "targets:"
  for dir in "$seeds"/*/; do echo "  $(basename "$dir")"; done
  exit 2
fi
target=$1
seconds=${2:-60}
shift $(( $# >= 2 ? 2 : 1 ))
if [ ! -d "$seeds/$target" ]; then
  echo "no fuzz target $target (no $seeds/$target)" >&2
  exit 2
fi

export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy MEADOW_VIDEO=headless MEADOW_CLOCK=virtual
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMEADOW_SANITIZE=ON -DMEADOW_LIBFUZZER=ON -DMEADOW_BENCH=OFF >/dev/null
cmake --build build-fuzz --target "$target"

work=build-fuzz/corpus/$target
mkdir -p "$work" build-fuzz/console-root
cp -n "$seeds/$target"/* "$work"/
binary=$(find build-fuzz/tests/fuzz -maxdepth 1 -name "$target" -type f -perm -u+x | head -n 1)
cd build-fuzz
export MEADOW_ROOT="$PWD/console-root"
# Absolute paths: the targets change the working directory.
exec "$PWD/../$binary" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$PWD/" "$@" \
  "$PWD/corpus/$target"
