# shellcheck shell=bash
# Sourced by the benchmarks that print the machine's load beside their
# figures: a time taken while other work shares the processors can be far
# from a quiet machine's, either way, and the reader must see that.
#
# load_average: the 1, 5 and 15 minute load averages ("0.52 0.31 0.20").
load_average() { cut -d' ' -f1-3 /proc/loadavg; }

# load_report BEFORE AFTER: the line that stands beside a verdict, with the
# load averages taken before and after the timed runs.
load_report() {
  echo "load average (1, 5, 15 min) on $(nproc) processors: before $1, after $2"
}
