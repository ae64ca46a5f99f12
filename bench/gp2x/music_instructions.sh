#!/bin/sh
# Instructions of music through the mixer's hook, under callgrind: PLAYMUSIC's own share (the
# file's open and its first block) and the audio thread's per second of music, for an Ogg Vorbis
# and a FLAC at 44100 Hz stereo and a 22050 Hz mono WAV (which the resampler converts).
#   bench/gp2x/music_instructions.sh [BUILD_DIR [SECONDS]]
set -e
build=${1:-build}
seconds=${2:-20}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
count() {  # count PIECE FUNCTION
  valgrind --tool=callgrind --callgrind-out-file="$out/cg" --collect-atstart=no --toggle-collect="$2" \
    "$build/bench/gp2x/gp2x_music_bench" "$1" "$seconds" >/dev/null 2>"$out/valgrind.txt"
  sed -n 's/^summary: *//p' "$out/cg"
}
for piece in ogg flac wav; do
  open=$(count "$piece" '*BenchOpen*')
  play=$(count "$piece" '*BenchPlay*')
  echo "$piece: PLAYMUSIC's own $open instructions; the audio thread $((play / seconds)) a second of music"
done
