#!/bin/sh
# Instructions of every frame of a headless run under callgrind: the whole playthrough
# (tests/game/scripts/playthrough.txt, from the splash screen to the menu's "Exit") and walks that
# die again and again on every level, so that the fades after deaths anywhere in a level are
# counted, the hero's fall through a pit or a pond to the map's bottom included:
# bench/game/deaths.txt walks right from the start of level 0 with a jump every 40 frames (2,400
# frames); bench/game/deaths-level0.txt to deaths-level4.txt play the playthrough's moves up to the
# start of level 0 to 4, then walk right with jumps at other rates, so that the hero also reaches
# the later pits (see each file's header). Only the frames from the walked level's start on are
# counted: those before are the playthrough's. A frame runs from
# one presented picture to the next, on the game's thread; the sound mixer's thread is shown apart,
# as a mean. The polls in which the processor only waits (for the vertical sync, the frame time, or
# a press in the input commands' waits) are left out of a frame's figure and shown apart: their
# number follows the virtual clock's step per read, not the frame's work. Frames that open a file
# (start-up, level starts, pictures) are shown apart too. Goal: at most 0.9 million for every frame
# that opens no file (1.0 million in a Release or Clang build), and at most 0.7 million for every
# level start (the frame that loads the level's files and sounds, loading included).
#   bench/game/frame_instructions.sh [BUILD_DIR [TABLE [RUN]]]
# RUN is playthrough, deaths (the five walks) or both (the default). TABLE, when given, receives a
# line per counted frame: run, frame, instructions without and with the waits, 1 when it opens a
# file, 1 when it blends sprites, 1 when it starts a level.
set -e
build=${1:-build}
table=${2:-/dev/null}
runs=${3:-both}
src=$(cd "$(dirname "$0")/../.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
: >"$table"

# measure NAME SCRIPT FRAMES [FIRST]: runs the game under callgrind and prints the run's figures,
# counting the frames from FIRST on (1, the first picture, by default).
measure() {
rm -rf "$out/root" "$out"/cg*
mkdir -p "$out/root"
# A dump at each presentation, names written out in full so that each dump reads alone.
env -u DISPLAY MEADOW_VIDEO=headless MEADOW_CLOCK=virtual SDL_AUDIODRIVER=dummy MEADOW_ROOT="$out/root" \
  MEADOW_INPUT="$2" MEADOW_FRAMES="$3" \
  valgrind --tool=callgrind --separate-threads=yes --compress-strings=no --compress-pos=no \
  --callgrind-out-file="$out/cg" --dump-before='host::detail::Present*' \
  "$build/meadow-trail/meadow" >/dev/null 2>"$out/valgrind.txt"
# Dump k + 1 (of the game's thread, -01) ends with the presentation of frame k; dump 1 is the
# start-up up to the screen's set-up. The mixer's thread is dumped once, at the end (-02).
dumps=$(ls "$out" | sed -n 's/^cg\.\([0-9]*\)-01$/\1/p' | sort -n | tail -1)
mixer=$(sed -n 's/^summary: *//p' "$out/cg-02" 2>/dev/null)
echo "== $1 ($(basename "$2"))"
awk -v dir="$out" -v dumps="$dumps" -v table="$table" -v run="$1" -v mixer="${mixer:-0}" -v first="${4:-1}" \
  -v goal=900000 -v limit=1000000 '
  # Sorted copy of a[1..count] in s; returns the median.
  function median(a, count,    s, i, j, x) {
    for (i = 1; i <= count; i++) s[i] = a[i]
    for (i = 2; i <= count; i++) { x = s[i]; for (j = i - 1; j > 0 && s[j] > x; j--) s[j + 1] = s[j]; s[j + 1] = x }
    return s[int((count + 1) / 2)]
  }
  function largest(a, count,    i, m) {
    m = 1
    for (i = 2; i <= count; i++) if (a[i] > a[m]) m = i
    return m
  }
  BEGIN {
    n = 0
    # Dump k holds frame k - 1.
    for (k = first + 1; k <= dumps; k++) {
      file = dir "/cg." k "-01"
      total = 0; wait = 0; opened = 0; blended = 0; level = 0; callee = ""; inclusive = 0
      delete self
      # Cost lines are "position cost"; the line after calls= is the call'"'"'s inclusive cost.
      while ((getline line < file) > 0) {
        if (line ~ /^summary:/) { split(line, f, " "); total = f[2]; continue }
        if (line ~ /^ob=/) { object = line; sub(/.*\//, "", object); continue }
        # A function without a name is shown by its library.
        if (line ~ /^fn=/) { fn = substr(line, 4); if (fn ~ /^0x/) fn = object; continue }
        if (line ~ /^cfn=/) {
          callee = substr(line, 5)
          # Files open through fopen or, for the readers of whole files, the opener that never waits.
          if (callee ~ /fopen|OpenWithoutWaiting|^open(64)?$/) opened = 1
          if (callee ~ /^LoadLevel\(/) level = 1
          if (callee ~ /DrawRows<pixel_ops::Blend, unsigned short const\*>/) blended = 1
          continue
        }
        if (line ~ /^calls=/) { inclusive = 1; continue }
        if (line !~ /^[0-9+-]/) continue
        split(line, f, " ")
        if (inclusive) { inclusive = 0; if (callee ~ /(::WaitFor(VerticalSync|FrameTime)|^WaitFor(AnyInput|KeyPress|PointerPress|PointerRelease))\(/) wait += f[2]; continue }
        self[fn] += f[2]
      }
      close(file)
      top = ""; most = 0
      for (g in self) if (self[g] > most) { most = self[g]; top = g }
      sub(/\(.*/, "", top)
      n++; frame[n] = k - 1
      work[n] = total - wait; waits[n] = wait; whole[n] = total; opens[n] = opened; mostly[n] = top
      if (!opened) { np++; plain[np] = work[n]; plainFrame[np] = n }
      if (blended && !opened) { nb++; blend[nb] = work[n]; blendFrame[nb] = n }
      if (level) { nl++; start[nl] = work[n]; startFrame[nl] = n }
      print run, k - 1, work[n], total, opened, blended, level >> table
    }
    w = largest(work, n); p = plainFrame[largest(plain, np)]; b = blendFrame[largest(blend, nb)]
    printf "frames: %d (%s)\n", n, (first > 1 ? "from frame " first ", the level'"'"'s start" : "the start-up before the first picture not counted")
    printf "instructions a frame, waits left out:  median %d, worst %d (frame %d%s; mostly %s)\n",
      median(work, n), work[w], frame[w], opens[w] ? ", opens files" : "", mostly[w]
    over = 0; beyond = 0
    for (i = 1; i <= np; i++) { if (plain[i] > goal) over++; if (plain[i] > limit) beyond++ }
    printf "  the %d frames that open no file:   median %d, worst %d (frame %d; mostly %s); %d above %d, %d above %d\n",
      np, median(plain, np), work[p], frame[p], mostly[p], over, goal, beyond, limit
    if (nb > 0)
      printf "  the %d of them that blend sprites (fades, fading texts): median %d, worst %d (frame %d)\n",
        nb, median(blend, nb), work[b], frame[b]
    if (nl > 0)
      printf "  the %d level starts (loading included): median %d, worst %d (frame %d)\n",
        nl, median(start, nl), start[largest(start, nl)], frame[startFrame[largest(start, nl)]]
    printf "  the waits alone:                     median %d, worst %d\n", median(waits, n), waits[largest(waits, n)]
    printf "  with the waits:                      median %d, worst %d\n", median(whole, n), whole[largest(whole, n)]
    printf "  the sound mixer thread:              %d a frame on average, not counted above\n", mixer / n
    printf "frames above %d, waits left out (runs of frames; * opens files):\n", goal
    for (i = 1; i <= n; i++) {
      if (work[i] <= goal) continue
      j = i; m = i
      while (j < n && work[j + 1] > goal && opens[j + 1] == opens[i]) { j++; if (work[j] > work[m]) m = j }
      printf "  %s%s: worst %d (frame %d; mostly %s)\n", opens[i] ? "*" : " ", (j > i ? frame[i] "-" frame[j] : frame[i]), work[m], frame[m], mostly[m]
      i = j
    }
  }'
}

case $runs in both | playthrough) measure playthrough "$src/tests/game/scripts/playthrough.txt" 5000 ;; esac
case $runs in
both | deaths)
  measure deaths "$src/bench/game/deaths.txt" 2400
  # A level walk's first frame is named on its "# level starts at frame N" line; its last line + 40
  # ends it.
  for level in 0 1 2 3 4; do
    walk="$src/bench/game/deaths-level$level.txt"
    start=$(sed -n 's/^# level starts at frame \([0-9]*\).*/\1/p' "$walk")
    last=$(sed -n '$s/^\([0-9]*\).*/\1/p' "$walk")
    measure "deaths-level$level" "$walk" $((last + 40)) "$start"
  done
  ;;
esac
