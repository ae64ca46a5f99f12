#!/usr/bin/env bash
# Times CI as it runs: a fresh clone's .ci/run pinned to the given cores, then the wall and CPU
# time of each cmake/ctest call and the build steps of each build folder by kind (.ninja_log).
#   bench/ci_time.sh CORES DIR [REPO [REV]]   clone REPO (default: this one) at REV (HEAD) into DIR, run, report
#   bench/ci_time.sh --report DIR             report a run again
# Example: bench/ci_time.sh 6,7 /tmp/ci-after   (no ccache: CI has none, and its hits would hide the work)
set -euo pipefail

report() {
  local dir=$1 log=$1/ci-time
  echo "== $dir: each call (wall s, user+sys s)"
  awk -F'\t' '{ printf "%8.1f %8.1f  %s\n", $2, $3 + $4, $1; w += $2; c += $3 + $4 }
              END { printf "%8.1f %8.1f  all calls\n", w, c }' "$log/calls.tsv"
  [ -f "$log/total" ] && echo "   total wall of .ci/run: $(cat "$log/total") s"
  local b
  for b in "$dir"/build*/; do
    [ -f "$b/.ninja_log" ] || continue
    echo "== $(basename "$b"): build steps by kind (count, sum of step durations s)"
    # Each output's rule names its kind; a step with several outputs is counted once.
    ninja -C "$b" -t targets all 2>/dev/null | sed 's/: /\t/' > "$log/rules"
    awk -F'\t' 'FNR == NR { rule[$1] = $2; next }
      FNR > 1 && !seen[$1 FS $2 FS $5]++ {
        out = $4; r = rule[out]; d = ($2 - $1) / 1000
        where = out ~ /^tests\// ? "tests" : out ~ /^bench\// ? "benches" : "product and tools"
        if (r ~ /^CXX_COMPILER|^C_COMPILER/) kind = "compile " where
        else if (r ~ /EXECUTABLE_LINKER/) {
          if (out ~ /^links-alone\//) kind = "link links-alone checks"
          else if (where == "tests") kind = "link tests and fuzz targets (+ listing tests if at build time)"
          else kind = "link " where
        } else if (r ~ /STATIC_LIBRARY_LINKER/) kind = "archive libraries"
        else if (r == "CUSTOM_COMMAND") kind = "custom commands (game data, locale)"
        else kind = "other (" r ")"
        n[kind]++; s[kind] += d; total += d
        if (kind ~ /^compile/ && d > 20) heavy = heavy sprintf("      %5.1f  %s\n", d, out)
      }
      END {
        for (k in s) printf "%5d %9.1f  %s\n", n[k], s[k], k | "sort -k3"
        close("sort -k3")
        printf "%5s %9.1f  all steps\n", "", total
        if (heavy != "") printf "   compiles over 20 s:\n%s", heavy
      }' "$log/rules" "$b/.ninja_log"
  done
  echo "== tests"
  grep -E "tests passed|tests failed out of" "$log/output" || true
}

if [ "${1:-}" = --report ]; then report "$2"; exit 0; fi
[ $# -ge 2 ] || { sed -n '2,6p' "$0"; exit 2; }
cores=$1 dir=$2
repo=${3:-$(git -C "$(dirname "$0")" rev-parse --show-toplevel)}
rev=${4:-HEAD}
[ ! -e "$dir" ] || { echo "$dir exists: give a new folder for the fresh clone" >&2; exit 2; }
git clone -q "$repo" "$dir"
git -C "$dir" checkout -q "$rev"
echo "$(git -C "$dir" log --oneline -1) on cores $cores"

# cmake and ctest stand-ins at the front of PATH: each call's wall, user and sys time.
log=$dir/ci-time shims=$dir/ci-time/bin
mkdir -p "$shims"
for tool in cmake ctest; do
  cat > "$shims/$tool" <<EOF
#!/usr/bin/env bash
TIMEFORMAT=\$'%R\t%U\t%S'
one=\$(mktemp "$log/one.XXXXXX")  # calls may overlap
{ time "$(command -v $tool)" "\$@" 2>&3; } 3>&2 2>"\$one"
rc=\$?
printf '%s\t%s\n' "$tool \$*" "\$(cat "\$one")" >> "$log/calls.tsv"
rm -f "\$one"
exit \$rc
EOF
  chmod +x "$shims/$tool"
done
: > "$log/calls.tsv"
unset CMAKE_CXX_COMPILER_LAUNCHER CMAKE_C_COMPILER_LAUNCHER
start=$(date +%s.%N)
set +e
(cd "$dir" && CI=true PATH="$shims:$PATH" taskset -c "$cores" bash .ci/run </dev/null) > "$log/output" 2>&1
rc=$?
set -e
awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f\n", b - a }' > "$log/total"
report "$dir"
echo ".ci/run exit status $rc (output in $log/output)"
exit $rc
