#!/bin/sh
# Instructions per game frame: game_frame_bench under callgrind, counting only inside its game
# frames (PlayBenchFrames), divided by the frames it played. Goal: at most 1.0 million. Every frame
# of the whole playthrough, fades and menus too: frame_instructions.sh.
#   bench/game/instructions.sh [BUILD_DIR]
set -e
build=${1:-build}
out=$(mktemp -d)
valgrind --tool=callgrind --callgrind-out-file="$out/callgrind.out" --collect-atstart=no \
  --toggle-collect='*PlayBenchFrames*' "$build/bench/game/game_frame_bench" 1 >"$out/bench.txt" 2>"$out/valgrind.txt"
frames=$(sed -n 's/^frames measured: \([0-9]*\).*/\1/p' "$out/bench.txt")
total=$(sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$out/callgrind.out")
# The host's stand-in of the console hardware (blitter, registers, clock) does work that the
# console's blitter does without the processor.
host=$(callgrind_annotate --auto=no --threshold=100 "$out/callgrind.out" 2>/dev/null |
  awk '/platform\/host\// {gsub(",", "", $1); s += $1} END {print s + 0}')
game=$(callgrind_annotate --auto=no --threshold=100 "$out/callgrind.out" 2>/dev/null |
  awk '/ game\// {gsub(",", "", $1); s += $1} END {print s + 0}')
echo "instructions per game frame: $((total / frames)) ($total over $frames frames)"
echo "  of which the host's stand-in of the console hardware: $((host / frames))"
echo "  of which the game's own code (game/): $((game / frames))"
rm -rf "$out"
