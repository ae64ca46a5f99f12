#!/bin/sh
# CPU of the game in a window, in the menu and in play, each over 400 frames (10 s at 40 frames a
# second) under a virtual X display: from /proc/PID/stat, with the frames a second measured over
# the same frames (the heap reports at their first and last frame, stamped as they arrive).
# Goal: at most 15% of one core in both, at 40 frames a second (+-1). A third row, the splash
# screen waiting for a key, shows what a wait for input costs (its frames pass in the wait).
#   bench/host/window_cpu.sh [GAME_DIR ...]      (default build/meadow-trail; ROUNDS=3)
# Several game directories (a build before a change and after it, say) take turns, round by
# round, so that the load of the machine falls on all of them alike; each line is one
# measurement, and the median of each closes the report.
# Needs Xvfb (Debian package xvfb), which it installs when missing.
set -e
src=$(cd "$(dirname "$0")/../.." && pwd)
[ $# -gt 0 ] || set -- build/meadow-trail
for dir in "$@"; do
  [ -x "$dir/meadow" ] || { echo "no $dir/meadow: build the tree first" >&2; exit 1; }
done
if ! command -v Xvfb >/dev/null 2>&1; then
  sudo=; [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo apt-get install -y xvfb >/dev/null
fi

out=$(mktemp -d)
display=:$((90 + $$ % 9))
# -noreset: without it the server resets when its only client (a run) leaves, and the next run
# finds no display while it does.
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$out"' EXIT INT TERM
sleep 1

from=200
to=$((from + 400))
ticks=$(getconf CLK_TCK)
# Past the splash; the menu then waits with nothing pressed.
printf '3 START\n4\n' >"$out/menu.txt"
# Nothing pressed at all: the splash waits.
: >"$out/splash.txt"
# The playthrough: level 0 from frame 33, the hero walking, jumping and picking up coins.
play="$src/tests/game/scripts/playthrough.txt"

# measure DIR NAME SCRIPT: plays SCRIPT in the window and prints "NAME DIR CPU% FPS" for frames
# 200 to 600.
measure() {
  rm -rf "$out/root" "$out/err"
  mkdir -p "$out/root"
  mkfifo "$out/err"
  DISPLAY=$display MEADOW_VIDEO=window MEADOW_ROOT="$out/root" MEADOW_INPUT="$3" \
    MEADOW_FRAMES=$((to + 1)) MEADOW_HEAP_FRAMES=$from,$to SDL_AUDIODRIVER=dummy \
    "$1/meadow" >/dev/null 2>"$out/err" &
  pid=$!
  # A game that never reaches the last frame (one whose waits count no frames) is stopped.
  (sleep 30; kill $pid 2>/dev/null) &
  watchdog=$!
  t0=; c0=; t1=; c1=
  while read -r line; do
    case "$line" in
      "MEADOW_HEAP frame $from:"*|"MEADOW_HEAP frame $to:"*)
        now=$(date +%s.%N)
        cpu=$(awk '{print $14 + $15}' "/proc/$pid/stat")
        if [ -z "$t0" ]; then t0=$now; c0=$cpu; else t1=$now; c1=$cpu; fi ;;
      *) echo "$line" >>"$out/log" ;;
    esac
  done <"$out/err"
  wait $pid || true
  kill $watchdog 2>/dev/null || true
  if [ -z "$t1" ]; then
    echo "$2 $1: the run ended before frame $to" >&2
    [ -f "$out/log" ] && tail -3 "$out/log" >&2
    return 0
  fi
  awk -v n="$2" -v d="$1" -v t0="$t0" -v t1="$t1" -v c0="$c0" -v c1="$c1" -v hz="$ticks" -v f=$((to - from)) \
    'BEGIN { s = t1 - t0; printf "%s %s %.1f %.1f\n", n, d, 100 * (c1 - c0) / hz / s, f / s }' | tee -a "$out/results"
}

round=1
while [ "$round" -le "${ROUNDS:-3}" ]; do
  for dir in "$@"; do
    measure "$dir" menu "$out/menu.txt"
    measure "$dir" play "$play"
    measure "$dir" splash "$out/splash.txt"
  done
  round=$((round + 1))
done

echo "median over the rounds (percent of one core, frames a second):"
for dir in "$@"; do
  for name in menu play splash; do
    awk -v n="$name" -v d="$dir" '$1 == n && $2 == d { c[++k] = $3; f[k] = $4 }
      END {
        if (k == 0) exit
        for (i = 1; i <= k; i++) for (j = i + 1; j <= k; j++) {
          if (c[j] < c[i]) { t = c[i]; c[i] = c[j]; c[j] = t }
          if (f[j] < f[i]) { t = f[i]; f[i] = f[j]; f[j] = t }
        }
        m = int((k + 1) / 2)
        printf "  %-6s %5.1f%% of one core, %.1f frames a second   %s\n", n, c[m], f[m], d
      }' "$out/results"
  done
done
