#!/usr/bin/env bash
# Runs fuzz targets under libFuzzer (clang, ASan + UBSan) for longer than CTest does.
#
#   tools/fuzz.sh                                     lists the targets
#   tools/fuzz.sh TARGET [SECONDS] [LIBFUZZER OPTIONS...]
#   tools/fuzz.sh all SECONDS [LIBFUZZER OPTIONS...]  every target in turn, one summary line each
#
# Builds in build-fuzz/, where every library of ours carries coverage counters; a target whose
# libraries have none is refused, since libFuzzer would see only its harness. New inputs go
# to build-fuzz/corpus/TARGET (seeded from tests/fuzz/corpus/TARGET); a failing input is saved
# in build-fuzz/ as crash-*, leak-* or timeout-*. Copy an input worth keeping into
# tests/fuzz/corpus/TARGET by hand. With `all`, each target's output goes to
# build-fuzz/logs/TARGET.log.
set -euo pipefail
cd "$(dirname "$0")/.."
seeds=tests/fuzz/corpus
build="build-fuzz"

usage() {
  echo "usage: $0 TARGET [SECONDS] [LIBFUZZER OPTIONS...] | all SECONDS [LIBFUZZER OPTIONS...]"
  echo "targets:"
  for dir in "$seeds"/*/; do echo "  $(basename "$dir")"; done
  exit 2
}
[ $# -ge 1 ] || usage
target=$1
if [ "$target" = all ]; then
  [ $# -ge 2 ] || usage
  targets=$(for dir in "$seeds"/*/; do basename "$dir"; done)
else
  if [ ! -d "$seeds/$target" ]; then
    echo "no fuzz target $target (no $seeds/$target)" >&2
    exit 2
  fi
  targets=$target
fi
seconds=${2:-60}
shift $(( $# >= 2 ? 2 : 1 ))

export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy MEADOW_VIDEO=headless MEADOW_CLOCK=virtual
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMEADOW_SANITIZE=ON -DMEADOW_LIBFUZZER=ON -DMEADOW_BENCH=OFF >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" --target $targets

# TARGET's link command, as the build runs it.
link_command() { ninja -C "$build" -t commands "$1" | tail -n 1; }

# Prints nothing when every library of ours that TARGET links carries coverage counters (each
# object with code calls __sanitizer_cov_8bit_counters_init); else one line saying what has none.
blind_libraries() {
  local libs lib missing
  libs=$(link_command "$1" | tr ' ' '\n' |
    grep -E '^[^/-].*/libmeadow_[a-z0-9_]+\.a$' | sort -u || true)
  if [ -z "$libs" ]; then
    echo "its link command names no library of ours"
    return
  fi
  for lib in $libs; do
    missing=$(nm -A "$build/$lib" 2>/dev/null | awk '
      { split($0, part, ":"); object = part[2]; n = split(part[3], field, " ")
        symbol = field[n]; type = field[n - 1]
        if (symbol == "__sanitizer_cov_8bit_counters_init") covered[object] = 1
        else if (type ~ /^[TtW]$/ && symbol !~ /^(asan|sancov)\.module_/) code[object] = 1 }
      END { for (object in code) { ++all; if (!(object in covered)) ++bare }
            if (bare) printf "%d of its %d objects", bare, all }')
    if [ -n "$missing" ]; then
      echo "$lib has no coverage counters in $missing"
      return
    fi
  done
}

for each in $targets; do
  blind=$(blind_libraries "$each")
  if [ -n "$blind" ]; then
    echo "fuzz.sh: $each would fuzz blind: $blind; build our libraries with -fsanitize=fuzzer-no-link (MEADOW_LIBFUZZER in cmake/Meadow.cmake)" >&2
    exit 2
  fi
done

# Runs TARGET for SECONDS with the options given; the working directory is build-fuzz/.
run() {
  local target=$1 binary work
  shift
  binary=$(find "$build/tests/fuzz" -maxdepth 1 -name "$target" -type f -perm -u+x | head -n 1)
  work=$build/corpus/$target
  mkdir -p "$work" "$build/console-root"
  cp -n "$seeds/$target"/* "$work"/
  (
    # libsndfile's own known leak (tests/fuzz/libsndfile.supp), only where it can be reached.
    if link_command "$target" | grep -q -E -- '(-l|/lib)sndfile[. ]'; then
      export LSAN_OPTIONS="suppressions=$PWD/tests/fuzz/libsndfile.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
    fi
    cd "$build"
    export MEADOW_ROOT="$PWD/console-root"
    # Absolute paths: the targets change the working directory. A unit that takes 10 s under
    # the sanitizers is a hang (libFuzzer's own bound is 20 minutes); options given override it.
    exec "$PWD/../$binary" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$PWD/" "$@" "$PWD/corpus/$target"
  )
}

if [ "$target" != all ]; then
  run "$target" "$@"
  exit
fi

# One line per target from its log: executions, coverage after the seeds and at the end.
summary() {
  awk -v target="$1" -v status="$2" '
    /\tINITED / { for (i = 1; i < NF; ++i) { if ($i == "cov:") c0 = $(i + 1); if ($i == "ft:") f0 = $(i + 1) } }
    /^#[0-9]+/ { for (i = 1; i < NF; ++i) { if ($i == "cov:") c1 = $(i + 1); if ($i == "ft:") f1 = $(i + 1) } }
    /^stat::number_of_executed_units:/ { runs = $2 }
    END { printf "%-20s %10s runs  cov %s -> %s  ft %s -> %s  %s\n", target, runs, c0, c1, f0, f1,
                 status == 0 ? "clean" : "FAILED (status " status ")" }' "$3"
}
mkdir -p "$build/logs"
failed=0
for each in $targets; do
  status=0
  run "$each" "$@" >"$build/logs/$each.log" 2>&1 || status=$?
  summary "$each" "$status" "$build/logs/$each.log"
  [ "$status" -eq 0 ] || failed=1
done
exit "$failed"
