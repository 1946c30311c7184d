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
# time grows in proportion to the entry (a list four times as long takes
# about four times as long), not with its square.
#
# With VELQ_BENCH_SMOKE=1 each entry is timed once (not best of three): the
# tests run it so, to keep the benchmark working.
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

printf '%-44s %10s %12s\n' "entry" "bytes" "seconds"
for shape in "${shapes[@]}"; do
  pairs=${shape%:*} names=${shape#*:}
  write_entry "$pairs" "$names"
  took=$(best_of "${run_env[@]}" "$velq/bin/true")
  printf '%-44s %10d %12s\n' "$pairs pairs over $names names" "$(stat -c %s "$entry")" "$took"
done
