#!/usr/bin/env bash
# Wall time of CI: `.ci/run` (CI=true, no standard input) on a fresh clone
# of this repository's HEAD, optionally pinned to some CPUs as a smaller
# machine would have them. Prints the CPU count it ran on, each stage's wall
# time (the "test.sh: STAGE took N s" lines of scripts/test.sh) and the
# total. The targets: 30 minutes on two CPUs, 12 minutes on eight.
#
# With --demo it times the README's first command instead
# (scripts/demo.sh): when its first output appears (target: within 6
# minutes on two CPUs) and when it ends.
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
# reading run in seconds, and the times mean nothing. The tests run it so,
# to keep the benchmark working.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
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
echo "ci_time: $("${pin[@]}" nproc) CPUs (${cpus:-all}), load before: $(cut -d' ' -f1-3 /proc/loadavg)"
start=$SECONDS
status=0
if [ "$command" = .ci/run ]; then
  env CI=true "${cache[@]}" "${pin[@]}" bash "$work/clone/$command" </dev/null >"$log" 2>&1 ||
    status=$?
  grep -E '^test\.sh: .* took [0-9]+ s$' "$log" | sed 's/^test\.sh: /ci_time: /' || true
else
  # The demo's own output starts with its first "== " heading.
  first=""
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
  "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
if [ "$status" -ne 0 ]; then
  cp "$log" "${TMPDIR:-/tmp}/velq-bench-ci-failed.log"
  echo "ci_time: the run failed; its log is ${TMPDIR:-/tmp}/velq-bench-ci-failed.log" >&2
fi
exit "$status"
