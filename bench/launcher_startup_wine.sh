#!/usr/bin/env bash
# What with-velq adds to starting a trivial tool on Windows, under wine.
#
# Usage: bench/launcher_startup_wine.sh [ROUNDS [BUILD]]   (default 60 rounds)
#   needs the Windows build (BUILD, default build/windows: scripts/build.sh
#   windows)
#
# It installs the Windows build into a throw-away prefix (the installed
# programs carry no debugging information), builds a throw-away installation
# in the Windows layout (variables file and Visual Studio record under
# LOCALAPPDATA, an opam root with a switch, a system that needs no
# initialisation, an MSYS2 tree whose env is the trivial env_runner), starts
# the shim once so that the compiler cache entry exists, then times from
# inside wine (start_timer, with the wine server kept warm by the timer
# itself) round after round:
#   0 the tool alone (idle_tool, which does nothing);
#   1 the launcher's child command run directly: MSYS2's env and the tool,
#     two process starts;
#   2 the tool through the installed launcher, on the warm cache (the
#     launcher, env and the tool: three process starts);
#   3 the same through the launcher of the build tree, debugging information
#     and all.
# The first rounds warm wine's caches and are not counted. It prints the
# median of each and the ratios of the medians, with the load average
# before and after. The target: the launcher against its child command run
# directly, a ratio of 2.5 or less.
#
# With VELQ_BENCH_SMOKE=1 it times one round, without warm-up rounds, and
# judges no target: the tests run it so, to keep the benchmark working.
# shellcheck disable=SC2154 # variables set by the sourced scripts/wine-env.sh
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
rounds=${1:-60}
build=$(realpath "${2:-$root/build/windows}")
warmup=5
smoke=${VELQ_BENCH_SMOKE:-}
if [ "$smoke" = 1 ]; then rounds=1 warmup=0; fi
for program in "$build/bin/with-velq.exe" "$build/bench/start_timer.exe" \
  "$build/bench/env_runner.exe" "$build/bench/idle_tool.exe" \
  "$build/tests/e2e/launcher_stand_in.exe"; do
  [ -f "$program" ] || { echo "no $program: build the Windows flavour first" >&2; exit 2; }
done
# shellcheck source=scripts/wine-env.sh
. "$root/scripts/wine-env.sh" "$build"
# shellcheck source=bench/ready_opam_root.sh
. "$root/bench/ready_opam_root.sh"
# shellcheck source=bench/load_average.sh
. "$root/bench/load_average.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The Windows form of a path of this machine (wine's drive Z: is its root).
win() { printf 'Z:%s' "${1//\//\\}"; }

cmake --install "$build" --prefix "$work/install" --component with-velq >/dev/null
launcher=$work/install/bin/with-velq.exe
if x86_64-w64-mingw32-objdump -h "$launcher" | grep -q '\.debug_'; then
  echo "the installed launcher carries debugging information" >&2
  exit 1
fi

local_app=$work/AppData/Local velq=$work/velq msys2=$work/msys2 vs=$work/vs
mkdir -p "$work/tmp" "$work/record" "$local_app/Programs/VelQ" "$velq/bin" "$msys2/usr/bin" \
  "$vs/Common7/Tools"
cp "$build/bench/env_runner.exe" "$msys2/usr/bin/env.exe"
# The detection of the first start runs MSYS2's dash: the tests' stand-in
# writes the empty result.
cp "$build/tests/e2e/launcher_stand_in.exe" "$msys2/usr/bin/dash.exe"
cp "$launcher" "$velq/bin/true.exe"
cp "$build/bin/with-velq.exe" "$velq/bin/debug.exe"
cp "$build/bench/idle_tool.exe" "$velq/bin/true-real.exe"
cp "$build/bench/idle_tool.exe" "$velq/bin/debug-real.exe"
for tool in ocamlc ocamlopt opam; do printf '#!/bin/sh\nexit 0\n' >"$velq/bin/$tool.exe"; done

# OCaml string syntax: backslashes doubled.
quoted() { local p; p=$(win "$1"); printf '"%s"' "${p//\\/\\\\}"; }
cat >"$local_app/Programs/VelQ/velqvars-v2.sexp" <<VARS
((OmbrixOCamlVarsVersion (2)) (OmbrixOCamlVersion (2.1.1))
 (OmbrixOCamlHome ($(quoted "$velq"))) (OmbrixOCamlMSYS2Dir ($(quoted "$msys2"))))
VARS
: >"$vs/Common7/Tools/VsDevCmd.bat"
win "$vs" >"$local_app/Programs/VelQ/vsstudio.dir.txt"
echo >>"$local_app/Programs/VelQ/vsstudio.dir.txt"
ready_opam_root "$local_app/opam"

run_env=("HOME=$(win "$work")" "TEMP=$(win "$work/tmp")" "TMP=$(win "$work/tmp")"
  "LOCALAPPDATA=$(win "$local_app")" "LAUNCHER_TEST_RECORD=$(win "$work/record")"
  "PATH=$(win "$velq/bin");C:\\windows\\system32;C:\\windows")
timer() { "$wine" "$build/bench/start_timer.exe" "$@" </dev/null; }

# The first start detects the compiler environment; every later one hits.
timer "$(win "$work/first.txt")" 1 "${run_env[@]}" -- "$(win "$velq/bin/true.exe")"
entries=("$local_app"/opam/playground/.velq/compiler-cache/*.sexp)
[ -f "${entries[0]}" ] || { echo "the first start wrote no compiler cache entry" >&2; exit 1; }

load_before=$(load_average)
timer "$(win "$work/times.txt")" $((rounds + warmup)) "${run_env[@]}" \
  -- "$(win "$velq/bin/true-real.exe")" \
  -- "$(win "$msys2/usr/bin/env.exe")" "$(win "$velq/bin/true-real.exe")" \
  -- "$(win "$velq/bin/true.exe")" \
  -- "$(win "$velq/bin/debug.exe")"
load_after=$(load_average)

load_report "$load_before" "$load_after"
awk -v skip=$((warmup * 4)) -v rounds="$rounds" -v smoke="$smoke" 'NR > skip { times[$1] = times[$1] " " $2 }
  function median(list,   v, n, i, j, t) {
    n = split(list, v, " ")
    for (i = 2; i <= n; ++i)
      for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  END {
    tool = median(times[0]); direct = median(times[1])
    shim = median(times[2]); debug = median(times[3])
    printf "medians of %d runs, in milliseconds:\n", rounds
    printf "  tool alone                               %7.1f\n", tool
    printf "  env and tool directly (2 starts)         %7.1f\n", direct
    printf "  through the installed launcher (3)       %7.1f\n", shim
    printf "  through the build tree launcher (3)      %7.1f\n", debug
    printf "ratio launcher / child command directly: %.2f (build tree launcher %.2f)\n",
      shim / direct, debug / direct
    printf "ratio launcher / tool alone:             %.2f (build tree launcher %.2f)\n",
      shim / tool, debug / tool
    if (smoke == 1) {
      print "smoke run (VELQ_BENCH_SMOKE=1): one round, no target judged"
      exit 0
    }
    met = shim / direct <= 2.5
    printf "target (launcher / child command directly: 2.5 or less): %s\n", met ? "met" : "NOT met"
    exit !met
  }' "$work/times.txt"
