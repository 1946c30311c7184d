#!/usr/bin/env bash
# What `velq init` costs on a project that is already initialised (the no-op
# path), against `velq version` and against the opam commands that path
# cannot skip.
#
# Usage: bench/velq_init_noop.sh [build directory]   (needs hyperfine, opam, ocaml)
#   default: build/native of the repository
#
# It uses the test builds of velq and with-velq whose repository addresses
# name local repositories (tests/e2e/*_local_repos), makes those repositories, a
# throw-away installation whose OCaml and opam are Debian's, and runs
# `velq init -y` once in a fresh project: the opam root, the playground
# switch and the project switch are made. Then hyperfine times, side by side:
# - `velq init` again: the system is ready, so no system script runs; the
#   switch script runs and finds every step done;
# - `velq version`;
# - the opam commands that path cannot skip, each started directly: the
#   switch script's two checks (the repository selection and the invariant)
#   and, before each, the opam command runner's evaluation of the root's and
#   switch's environment (`opam env`).
# It prints the mean times and the ratios, then the load average before and
# after the timed runs (on a machine busy with other work the ratios move
# far from a quiet machine's) and the verdict: the target is a no-op path of
# at most 5 times those four opam commands together (the ratio to the two
# checks alone is printed as well). The local repositories are made when the
# build has none yet (the tests' set-up e2e.opam_repositories makes them
# too, and tests may be reading them).
#
# With VELQ_BENCH_SMOKE=1 each command is timed once, without warm-up, and
# no target is judged: the tests run it so, to keep the benchmark working.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath "${1:-$root/build/native}")
velq=$build/tests/e2e/velq_local_repos/velq
with_velq=$build/tests/e2e/with_velq_local_repos/with-velq
repos=$build/tests/e2e/opam-repositories
command -v hyperfine >/dev/null || { echo "hyperfine is not installed" >&2; exit 2; }
if [ ! -x "$velq" ] || [ ! -x "$with_velq" ]; then
  echo "no test build of velq and with-velq in $build" >&2
  exit 2
fi
opam=$(command -v opam) || { echo "opam is not installed" >&2; exit 2; }
command -v ocaml >/dev/null || { echo "ocaml is not installed" >&2; exit 2; }
# shellcheck source=bench/load_average.sh
. "$root/bench/load_average.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
home=$work/home inst=$work/home/.local/share/velq-native project=$work/project
opamroot=$work/opamroot
mkdir -p "$home/tmp" "$home/.local/share/velq" "$inst/bin" "$project" "$work/vs/Common7/Tools"
: >"$work/vs/Common7/Tools/VsDevCmd.bat"
echo "$work/vs" >"$home/.local/share/velq/vsstudio.dir.txt"
# The installation's programs are Debian's, linked in as they are.
for tool in ocaml ocamlc ocamlopt opam; do
  ln -s "$(realpath "$(command -v "$tool")")" "$inst/bin/$tool"
done
cp "$with_velq" "$inst/bin/with-velq"
if [ ! -d "$repos/default/.git" ] || [ ! -d "$repos/ombrix/.git" ]; then
  sh "$root/tests/scripts/opam/make-opam-repositories.sh" "$repos" - 2.1.1
fi

run_env=(env -i "PATH=/usr/bin:/bin" "HOME=$home" "XDG_DATA_HOME=$home/.local/share"
  "XDG_CONFIG_HOME=$home/.config" "TMPDIR=$home/tmp" "TEMP=$home/tmp" "OPAMROOT=$opamroot"
  "OmbrixOCamlVarsVersion=2" "OmbrixOCamlVersion=2.1.1" "OmbrixOCamlHome=$inst")

echo "initialising the system and the project (a minute or more)..." >&2
(cd "$project" && "${run_env[@]}" "$velq" init -y >"$work/init.log" 2>&1) ||
  { cat "$work/init.log" >&2; exit 1; }

invariant="ocaml-system.$(ocamlc -version),conf-withvelq"
on_switch=(--root "$opamroot" --switch "$project")
runs=(--warmup 1 --min-runs 10)
[ "${VELQ_BENCH_SMOKE:-}" = 1 ] && runs=(--runs 1)
csv=$work/times.csv
load_before=$(load_average)
(cd "$project" && "${run_env[@]}" hyperfine -N "${runs[@]}" --export-csv "$csv" \
  --command-name "velq init (no-op)" "$velq init -y" \
  --command-name "velq version" "$velq version" \
  --command-name "opam repository list" "$opam repository list --short ${on_switch[*]}" \
  --command-name "opam switch set-invariant" \
  "$opam switch set-invariant --quiet --packages=$invariant ${on_switch[*]}" \
  --command-name "opam env" "$opam env --quiet --set-root --set-switch ${on_switch[*]}" \
  >/dev/null 2>"$work/hyperfine.err") || { cat "$work/hyperfine.err" >&2; exit 1; }
load=$(load_report "$load_before" "$(load_average)")

awk -F, -v smoke="${VELQ_BENCH_SMOKE:-}" -v load="$load" 'NR > 1 { name[NR] = $1; mean[NR] = $2 }
  END {
    for (i = 2; i <= NR; i++) printf "%-26s mean %9.2f ms\n", name[i], mean[i] * 1000
    checks = mean[4] + mean[5]
    opam = checks + 2 * mean[6]
    printf "no-op init / velq version:                       %.1f\n", mean[2] / mean[3]
    printf "no-op init / the two checks:                     %.2f (%.2f ms)\n", mean[2] / checks, checks * 1000
    printf "no-op init / the two checks and their opam env:  %.2f (%.2f ms)\n", mean[2] / opam, opam * 1000
    print load
    if (smoke == 1) {
      print "smoke run (VELQ_BENCH_SMOKE=1): one run each, no target judged"
      exit 0
    }
    verdict = mean[2] / opam <= 5 ? "met" : "NOT met"
    printf "target (no-op init at most 5 times the opam commands it cannot skip): %s\n", verdict
    exit (verdict == "met" ? 0 : 1)
  }' "$csv"
