#!/usr/bin/env bash
# Wall time of the real host build of the system compiler: the compiler
# build entry script (install-ocaml-compiler.sh) building OCaml 4.14.1 (the
# npm source release fetched by scripts/setup.sh, as a commit of a local git
# repository) into a throw-away installation home, with every configure
# option of the system's own build. Prints the CPU count and the times.
# The build's make runs hold back new jobs while the load average is above
# the CPU count: on a machine busy with other work it runs one job at a time,
# so the load before and after is printed too.
#
# Usage: bench/compiler_build.sh   (run scripts/setup.sh first)
#
# With VELQ_BENCH_SMOKE=1 the source is a small stand-in tree (no OCaml
# release needed) whose configure and make steps only write what the build
# script reads and an `ocamlopt` that prints its version: every step of the
# benchmark and of the build script runs in seconds, and the time means
# nothing. The tests run it so, to keep the benchmark working.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
smoke=${VELQ_BENCH_SMOKE:-}
inputs=${VELQ_TEST_INPUTS_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/velq-test-inputs}
tgz=$inputs/npm/ocaml-4.14.1000.tgz
[ "$smoke" = 1 ] || [ -f "$tgz" ] || { echo "no $tgz: run scripts/setup.sh" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/velq-bench-compiler.XXXXXX")
trap 'rm -rf "$work"' EXIT
# shellcheck source=bench/load_average.sh
. "$root/bench/load_average.sh"

# stand_in_source DIR: an OCaml 4.13.1 source tree in name only (no patch
# of the build applies to 4.13): configure records the prefix, the make
# steps do nothing and install puts a bin/ocamlopt there.
# shellcheck disable=SC2016 # make's $(...) are written as they are
stand_in_source() {
  mkdir -p "$1/runtime" "$1/stdlib"
  printf '4.13.1\n' >"$1/VERSION"
  : >"$1/stdlib/stdlib.ml"
  cat >"$1/configure" <<'CONFIGURE'
#!/bin/sh
prefix=
while [ $# -gt 0 ]; do
  case $1 in
    --prefix) prefix=$2; shift ;;
    --prefix=*) prefix=${1#*=} ;;
  esac
  shift
done
mkdir -p utils
echo 'let version = "4.13.1"' >utils/config.ml
printf 'PREFIX = %s\n' "$prefix" >Makefile.config
CONFIGURE
  chmod +x "$1/configure"
  printf '%s\n' 'include Makefile.config' 'coldstart coreall all opt.opt:' '	@:' 'install:' \
    '	mkdir -p $(PREFIX)/bin' \
    "	printf '#!/bin/sh\\necho 4.13.1\\n' >\$(PREFIX)/bin/ocamlopt" \
    '	chmod +x $(PREFIX)/bin/ocamlopt' >"$1/Makefile"
  printf 'SAK_CC = cc\nSAK_CFLAGS = -O2\nSAK_LINK = cc -o $(1) $(2)\n' >"$1/runtime/Makefile"
}

# The scripts directory as the programs extract it
velqdir=$work/velq
sh "$root/src/runtime/embedded/assemble-scripts-tree.sh" "$velqdir"
mkdir -p "$velqdir/vendor/velq-compiler"
cp -R "$root/src/runtime/embedded/compiler-tree/." "$velqdir/vendor/velq-compiler/"
printf 'velq_root_version=2.1.1' >"$velqdir/.velqroot"
chmod -R u+x "$velqdir"

origin=$work/origin
mkdir -p "$origin"
if [ "$smoke" = 1 ]; then
  stand_in_source "$origin"
else
  tar -xzf "$tgz" -C "$origin" --strip-components=1
fi
git -C "$origin" init -q
git -C "$origin" add -A
git -C "$origin" -c user.name=bench -c user.email=bench@bench.invalid commit -q -m source
commit=$(git -C "$origin" rev-parse HEAD)

export VELQ_OCAML_GIT_URL=$origin
echo "CPUs: $(getconf _NPROCESSORS_ONLN); load before: $(load_average)"
# bash's own timing (no separate time program): wall, user and system
# seconds of the whole build and every process it ran.
TIMEFORMAT='wall: %1R s, user %1U s, system %1S s'
status=0
time (sh "$velqdir/install-ocaml-compiler.sh" "$velqdir" "$commit" linux_x86_64 "$work/home" \
  >"$work/build.log" 2>&1) || status=$?
[ "$status" -eq 0 ] || { tail -n 40 "$work/build.log"; exit 1; }
"$work/home/bin/ocamlopt" -version
echo "load after: $(load_average)"
