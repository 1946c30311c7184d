#!/usr/bin/env bash
# How much with-velq adds to starting a native tool.
#
# Usage: bench/launcher_startup.sh [path/to/with-velq]   (needs hyperfine)
#   default: build/native/bin/with-velq of the repository
#
# It builds a throw-away installation (variables file, an MSYS2 tree whose
# env is the system's env, a system that needs no initialisation), starts the
# shims once so that the compiler cache entry exists, then times side by side
# with hyperfine, for two native tools, the shim on that cache-hit,
# system-ready path and the child command it runs ("env <tool>-real ...")
# started directly. It prints the mean times and their ratio (and the ratio
# of the medians) for each tool, then the load average before and after the
# timed runs (other work on the machine moves the two commands' times apart
# or together) and the verdict: the target is a mean ratio of 1.5 or less
# for ocamlopt.
#
# The tools:
# - ocamlopt: the real native-code compiler (Debian's ocamlopt.opt) asked
#   for its version: a native tool of the toolchain doing the least it can;
# - true: /bin/true, which does nothing at all. Its ratio is the floor of
#   what any shim costs: one more process start for the two of the direct
#   command, and on a virtual machine every start of a glibc program pays
#   for the processor feature queries of the C library's start-up.
# Both commands run pinned to one processor (when taskset is there), so that
# the wake-ups between a parent and its child do not cross processors.
#
# With VELQ_BENCH_SMOKE=1 every step runs once (one timed run of each
# command, no warm-up) and no target is judged: the tests run it so, to
# keep the benchmark working.
# shellcheck disable=SC2154 # variables set by the sourced bench/installation.sh
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
launcher=$(realpath "${1:-$root/build/native/bin/with-velq}")
command -v hyperfine >/dev/null || { echo "hyperfine is not installed" >&2; exit 2; }
[ -x "$launcher" ] || { echo "no launcher at $launcher" >&2; exit 2; }
ocamlopt=$(command -v ocamlopt.opt) || { echo "ocamlopt.opt is not installed" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=bench/installation.sh
. "$root/bench/installation.sh"
# shellcheck source=bench/load_average.sh
. "$root/bench/load_average.sh"
cp "$launcher" "$velq/bin/ocamlopt"
cp "$launcher" "$velq/bin/true"
ln -s "$ocamlopt" "$velq/bin/ocamlopt-real"
cp /bin/true "$velq/bin/true-real"

# The first start detects the compiler environment; every later one hits.
"${run_env[@]}" "$velq/bin/true"
second=$("${run_env[@]}" VELQ_BUILD_TRACE=ON "$velq/bin/ocamlopt" -version 2>&1)
case $second in
  *"Loading compiler cache entry"*) ;;
  *) echo "the second start did not hit the compiler cache: $second" >&2; exit 1 ;;
esac

# Pinned to the last processor of the set this script may run on (7 under
# `taskset -c 4-7`): a number taken from the set, not from its size.
pin=()
if command -v taskset >/dev/null; then
  allowed=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)
  last=${allowed##*,}
  pin=(taskset -c "${last##*-}")
fi

runs=(--warmup 20 --min-runs 300)
[ "${VELQ_BENCH_SMOKE:-}" = 1 ] && runs=(--runs 1)
verdict=0
load_before=$(load_average)
for tool in ocamlopt true; do
  args=()
  [ "$tool" = ocamlopt ] && args=(-version)
  csv=$work/$tool.csv
  "${run_env[@]}" "${pin[@]}" hyperfine -N "${runs[@]}" --export-csv "$csv" \
    --command-name "$tool through with-velq" "$velq/bin/$tool ${args[*]}" \
    --command-name "$tool child directly" "$msys2/usr/bin/env $velq/bin/$tool-real ${args[*]}" \
    >/dev/null 2>"$work/hyperfine.err" || { cat "$work/hyperfine.err" >&2; exit 1; }
  # Mean and median, in milliseconds, of the two commands and their ratios.
  awk -F, -v tool="$tool" 'NR == 2 { shim = $2; shim_median = $4 }
    NR == 3 { direct = $2; direct_median = $4 }
    END {
      printf "%-9s mean: shim %.2f ms, direct %.2f ms, ratio %.2f; median ratio %.2f\n",
        tool, shim * 1000, direct * 1000, shim / direct, shim_median / direct_median
      exit (shim / direct <= 1.5 ? 0 : 1)
    }' "$csv" || { [ "$tool" = ocamlopt ] && verdict=1; }
done
load_report "$load_before" "$(load_average)"
if [ "${VELQ_BENCH_SMOKE:-}" = 1 ]; then
  echo "smoke run (VELQ_BENCH_SMOKE=1): one run each, no target judged"
elif [ "$verdict" = 0 ]; then
  echo "target (ocamlopt: a mean ratio of 1.5 or less): met"
else
  echo "target (ocamlopt: a mean ratio of 1.5 or less): NOT met"
fi
