#!/usr/bin/env bash
# What the compiler detection costs with-velq's first start: a cold start
# (no compiler cache entry, so the real shell library's autodetect_compiler
# runs under dash) against a warm start (the entry is read).
#
# Usage: bench/launcher_cold_detection.sh [path/to/with-velq]   (needs hyperfine)
#   default: build/native/bin/with-velq of the repository
#
# It builds the throw-away installation of bench/installation.sh with
# Debian's dash as its MSYS2 dash (a system that needs no initialisation),
# then times with hyperfine the shim of /bin/true twice: with the cache
# entry removed before every run, and with it in place. It prints both mean
# times and their ratio. On this Linux machine the detection describes the
# system compiler (no Visual Studio), so the cold figure is the library's
# own cost, without a developer prompt.
#
# With VELQ_BENCH_SMOKE=1 each start is timed once, without warm-up: the
# tests run it so, to keep the benchmark working.
# shellcheck disable=SC2154 # variables set by the sourced bench/installation.sh
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
launcher=$(realpath "${1:-$root/build/native/bin/with-velq}")
command -v hyperfine >/dev/null || { echo "hyperfine is not installed" >&2; exit 2; }
[ -x "$launcher" ] || { echo "no launcher at $launcher" >&2; exit 2; }
dash=$(command -v dash) || { echo "dash is not installed" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=bench/installation.sh
. "$root/bench/installation.sh"
ln -sf "$dash" "$msys2/usr/bin/dash"
cp "$launcher" "$velq/bin/true"
cp /bin/true "$velq/bin/true-real"
cache=$home/.opam/playground/.velq/compiler-cache

# The first start detects and writes the entry; the second must hit it.
"${run_env[@]}" "$velq/bin/true"
second=$("${run_env[@]}" VELQ_BUILD_TRACE=ON "$velq/bin/true" 2>&1)
case $second in
  *"Loading compiler cache entry"*) ;;
  *) echo "the second start did not hit the compiler cache: $second" >&2; exit 1 ;;
esac

runs=(--warmup 5 --min-runs 100)
[ "${VELQ_BENCH_SMOKE:-}" = 1 ] && runs=(--runs 1)
csv=$work/times.csv
"${run_env[@]}" hyperfine -N "${runs[@]}" --export-csv "$csv" \
  --command-name "cold start (detection)" --prepare "rm -rf $cache" "$velq/bin/true" \
  --command-name "warm start (cache hit)" --prepare "true" "$velq/bin/true" \
  >/dev/null 2>"$work/hyperfine.err" || { cat "$work/hyperfine.err" >&2; exit 1; }
[ -d "$cache" ] || { echo "the warm runs found no cache entry" >&2; exit 1; }
awk -F, 'NR == 2 { cold = $2 } NR == 3 { warm = $2 }
  END { printf "cold start %.2f ms, warm start %.2f ms, ratio %.1f\n", cold * 1000, warm * 1000, cold / warm }' "$csv"
