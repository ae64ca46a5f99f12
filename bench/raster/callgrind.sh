#!/usr/bin/env bash
# Our x86 instructions per filled pixel on the benchmark's scenes, counted by callgrind.
# Usage: bench/raster/callgrind.sh [path/to/raster_bench]
set -euo pipefail
bench=${1:-build/bench/raster/raster_bench}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$out/cg.out" "$bench" callgrind >"$out/scenes.txt" 2>/dev/null
i=1
while IFS= read -r line; do
  name=${line%%: *}
  fragments=${line##*: }
  fragments=${fragments%% *}
  instructions=$(callgrind_annotate "$out/cg.out.$i" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')
  awk -v n="$name" -v i="$instructions" -v f="$fragments" \
    'BEGIN { printf "%s: %d instructions for %d filled pixels, %.1f per pixel\n", n, i, f, i / f }'
  i=$((i + 1))
done <"$out/scenes.txt"
