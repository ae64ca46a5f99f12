#!/bin/sh
# Instructions of music through the mixer's hook, under callgrind (needs valgrind): PLAYMUSIC's
# own share (the file's open and its first block) and the audio thread's per second of music.
# Pieces as long as they play: Ogg Vorbis and FLAC at 44100 Hz stereo, WAV at 22050 Hz mono and
# 48000 Hz stereo (converted), WAV at 44100 Hz stereo (no converter). Short and odd pieces, played
# for ODD_SECONDS: one frame of Ogg, FLAC and WAV at 44100 Hz stereo and of WAV at 22050 Hz mono,
# 1 and 1000 frames of WAV at 11,289,600 Hz (256 times the mixer's rate; 1000 frames also in 2 and 8
# channels), and a second of WAV at 384 kHz on 8 channels (the most the converter takes) and at
# 1,536 kHz on 2 channels (as many samples a second, past the most rate).
#   bench/gp2x/music_instructions.sh [BUILD_DIR [SECONDS [ODD_SECONDS [PIECE...]]]]
set -e
build=${1:-build}
seconds=${2:-20}
odd=${3:-1}
[ $# -gt 3 ] && shift 3 || set --
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
count() {  # count PIECE SECONDS FUNCTION
  valgrind --tool=callgrind --callgrind-out-file="$out/cg" --collect-atstart=no --toggle-collect="$3" \
    "$build/bench/gp2x/gp2x_music_bench" "$1" "$2" >"$out/said.txt" 2>"$out/valgrind.txt"
  sed -n 's/^summary: *//p' "$out/cg"
}
pieces=${*:-"ogg flac wav wav44 wav48 ogg1 flac1 wav1 wav22m1 wav11m1 wav11m1000 wav11m1000x2 wav11m1000x8 wav384kx8 wav1536kx2"}
for piece in $pieces; do
  case $piece in *1|*1000|*1000x*|*k*) s=$odd ;; *) s=$seconds ;; esac
  open=$(count "$piece" "$s" '*BenchOpen*')
  if grep -q refused "$out/said.txt"; then
    echo "$piece: $(cat "$out/said.txt")"
    continue
  fi
  play=$(count "$piece" "$s" '*BenchPlay*')
  echo "$piece: PLAYMUSIC's own $open instructions; the audio thread $(awk "BEGIN { printf \"%.0f\", $play / $s }") a second of music"
done
