#!/usr/bin/env bash
# How long with-velq takes to apply a long compiler cache entry.
#
# Usage: bench/compiler_cache_entry.sh [path/to/with-velq [PAIRS:NAMES...]]
#   default: build/native/bin/with-velq of the repository, and entries of
#   10000:10000 40000:40000 250000:1000 1000000:1000 (PAIRS pairs over NAMES
#   distinct variable names)
#
# It builds the throw-away installation of bench/installation.sh, starts
# the launcher once so that the compiler cache entry exists, then replaces
# the entry by pair lists of growing length and times one start of the
# launcher in front of /bin/true with each (best of three). The entries the
# launcher writes hold at most 32 pairs; these are hand-made. The target: the
# time grows in proportion to the entry, not with its square. It prints, for
# each entry, its size, the time, and how much the pairs and the time grew
# from the entry before, judged there: met when the time grew at most 1.5
# times as much as the pairs did (a list four times as long takes at most
# six times as long; with the square it would take sixteen times; an entry
# no longer than the one before is not judged). Then come the load average
# before and after the timed runs and the verdict over all of them; it ends
# with status 1 when one is not met.
#
# With VELQ_BENCH_SMOKE=1 each entry is timed once (not best of three) and
# no target is judged: the tests run it so, to keep the benchmark working.
# shellcheck disable=SC2154 # variables set by the sourced bench/installation.sh
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
launcher=$(realpath "${1:-$root/build/native/bin/with-velq}")
shift || true
shapes=("$@")
[ ${#shapes[@]} -gt 0 ] || shapes=(10000:10000 40000:40000 250000:1000 1000000:1000)
[ -x "$launcher" ] || { echo "no launcher at $launcher" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=bench/installation.sh
. "$root/bench/installation.sh"
# shellcheck source=bench/load_average.sh
. "$root/bench/load_average.sh"
cp "$launcher" "$velq/bin/true"
cp /bin/true "$velq/bin/true-real"

"${run_env[@]}" "$velq/bin/true"
entry=$(echo "$home"/.opam/playground/.velq/compiler-cache/*.sexp)
[ -f "$entry" ] || { echo "the first start wrote no cache entry" >&2; exit 1; }

# best_of COMMAND...: the shortest wall-clock time of $tries runs, in
# seconds.
tries=3
[ "${VELQ_BENCH_SMOKE:-}" = 1 ] && tries=1
best_of() {
  local best='' start end took
  for _ in $(seq "$tries"); do
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || { echo "the launcher failed on the entry" >&2; exit 1; }
    end=$(date +%s.%N)
    took=$(echo "$end - $start" | bc)
    if [ -z "$best" ] || [ "$(echo "$took < $best" | bc)" = 1 ]; then best=$took; fi
  done
  printf '%.3f' "$best"
}

# entry PAIRS NAMES: PAIRS pairs over NAMES distinct variable names.
write_entry() {
  awk -v pairs="$1" -v names="$2" 'BEGIN {
    printf "("
    for (i = 0; i < pairs; i++) printf "(VELQ_BENCH_%d value_%d)\n", i % names, i
    printf ")\n"
  }' >"$entry"
}

smoke=${VELQ_BENCH_SMOKE:-}
# The growth of the time may be this many times the growth of the pairs.
slack=1.5
verdict=met
printf '%-32s %10s %9s  %s\n' "entry" "bytes" "seconds" "against the entry before"
load_before=$(load_average)
previous_pairs='' previous_took=''
for shape in "${shapes[@]}"; do
  pairs=${shape%:*} names=${shape#*:}
  write_entry "$pairs" "$names"
  took=$(best_of "${run_env[@]}" "$velq/bin/true")
  growth=""
  if [ -n "$previous_pairs" ] && [ "$pairs" -gt "$previous_pairs" ]; then
    # "4.0x pairs, 3.9x time: met"; a time too short to divide by is 0.001 s.
    growth=$(awk -v p0="$previous_pairs" -v p1="$pairs" -v t0="$previous_took" -v t1="$took" \
      -v slack="$slack" -v smoke="$smoke" 'BEGIN {
        if (t0 < 0.001) t0 = 0.001
        pairs = p1 / p0; time = t1 / t0
        printf "%.1fx pairs, %.1fx time", pairs, time
        if (smoke != 1) printf ": %s", time <= slack * pairs ? "met" : "NOT met"
      }')
    case $growth in *"NOT met") verdict="NOT met" ;; esac
  fi
  printf '%-32s %10d %9s' "$pairs pairs over $names names" "$(stat -c %s "$entry")" "$took"
  printf '%s\n' "${growth:+  $growth}"
  previous_pairs=$pairs previous_took=$took
done
load_report "$load_before" "$(load_average)"
if [ "$smoke" = 1 ]; then
  echo "smoke run (VELQ_BENCH_SMOKE=1): one run each, no target judged"
else
  echo "target (time growing at most $slack times as much as the pairs): $verdict"
  [ "$verdict" = met ] || exit 1
fi
