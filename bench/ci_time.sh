#!/usr/bin/env bash
# Wall time of CI: `.ci/run` (CI=true, no standard input) on a fresh clone
# of this repository's HEAD, optionally pinned to some CPUs as a smaller
# machine would have them. Prints the CPU count it ran on and the load
# average before, each stage's wall time (the "test.sh: STAGE took N s"
# lines of scripts/test.sh), the total with the load average after, and the
# verdict on the total. The targets: 30 minutes on two CPUs, 12 minutes on
# eight; on another count of CPUs it says that it has no target.
#
# With --demo it times the README's first command instead
# (scripts/demo.sh): when its first output appears (target: within 6
# minutes on two CPUs, judged beside the total) and when it ends.
#
# It ends with the exit status of the run, or with 1 when the run passed
# but missed its target. A failed run is not judged.
#
# Usage: bench/ci_time.sh [--demo] [CPU-LIST]     e.g. bench/ci_time.sh 0,1
#
# The Debian packages and test inputs are expected installed already
# (scripts/setup.sh), as on a machine that has run it once; the clone starts
# without any build. Set VELQ_CCACHE_DIR to an empty directory to time a run
# without the compiler cache of earlier builds (CCACHE_DIR for the run).
#
# With VELQ_BENCH_SMOKE=1 the clone's command is replaced, once found
# there, by a stand-in that prints at once what is read of the real one's
# output (a stage line, a "== " heading): the clone, the pinning and the
# reading run in seconds, the times mean nothing and no target is judged.
# The tests run it so, to keep the benchmark working.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=bench/load_average.sh
. "$root/bench/load_average.sh"
command=.ci/run
if [ "${1:-}" = --demo ]; then
  command=scripts/demo.sh
  shift
fi
cpus=${1:-}
pin=()
[ -n "$cpus" ] && pin=(taskset -c "$cpus")

work=$(mktemp -d "${TMPDIR:-/tmp}/velq-bench-ci.XXXXXX")
trap 'rm -rf "$work"' EXIT
git clone -q "$root" "$work/clone"
[ -f "$work/clone/$command" ] || { echo "ci_time: the clone has no $command" >&2; exit 2; }
if [ "${VELQ_BENCH_SMOKE:-}" = 1 ]; then
  printf '%s\n' '#!/usr/bin/env bash' 'echo "test.sh: smoke took 0 s" >&2' 'echo "== smoke"' \
    >"$work/clone/$command"
fi
log=$work/run.log
cache=()
[ -n "${VELQ_CCACHE_DIR:-}" ] && cache=("CCACHE_DIR=$VELQ_CCACHE_DIR")

echo "ci_time: $command at $(cd "$work/clone" && git log -1 --format='%h %s')"
cpu_count=$("${pin[@]}" nproc)
echo "ci_time: $cpu_count CPUs (${cpus:-all}), load before: $(load_average)"
start=$SECONDS
status=0
first=""
if [ "$command" = .ci/run ]; then
  env CI=true "${cache[@]}" "${pin[@]}" bash "$work/clone/$command" </dev/null >"$log" 2>&1 ||
    status=$?
  grep -E '^test\.sh: .* took [0-9]+ s$' "$log" | sed 's/^test\.sh: /ci_time: /' || true
else
  # The demo's own output starts with its first "== " heading.
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$log"
    if [ -z "$first" ] && [ "${line#== }" != "$line" ]; then
      first=$((SECONDS - start))
      echo "ci_time: first output after $((first / 60)) min $((first % 60)) s"
    fi
  done < <(env "${cache[@]}" "${pin[@]}" bash "$work/clone/$command" </dev/null 2>&1 ||
    echo "ci_time-status: $?")
  if grep -q '^ci_time-status: ' "$log"; then
    status=$(sed -n 's/^ci_time-status: //p' "$log")
  fi
fi
total=$((SECONDS - start))
echo "ci_time: total $((total / 60)) min $((total % 60)) s, exit status $status," \
  "load after: $(load_average)"
if [ "$status" -ne 0 ]; then
  cp "$log" "${TMPDIR:-/tmp}/velq-bench-ci-failed.log"
  echo "ci_time: the run failed; its log is ${TMPDIR:-/tmp}/velq-bench-ci-failed.log" >&2
  echo "ci_time: a failed run, no target judged"
  exit "$status"
fi

# The target of this command on this many CPUs, in minutes, and the seconds
# it judges: the total, or for the demo its first output.
limit="" took=$total what="the total"
case $command:$cpu_count in
  .ci/run:2) limit=30 ;;
  .ci/run:8) limit=12 ;;
  scripts/demo.sh:2) limit=6 took=${first:-} what="the first output" ;;
esac
if [ "${VELQ_BENCH_SMOKE:-}" = 1 ]; then
  echo "ci_time: smoke run (VELQ_BENCH_SMOKE=1): a stand-in's times, no target judged"
elif [ -z "$limit" ]; then
  echo "ci_time: no target for $command on $cpu_count CPUs"
elif [ -n "$took" ] && [ "$took" -le $((limit * 60)) ]; then
  echo "ci_time: target ($what within $limit minutes on $cpu_count CPUs): met"
else
  echo "ci_time: target ($what within $limit minutes on $cpu_count CPUs): NOT met"
  exit 1
fi
