# shellcheck shell=bash
# Shared by every shell-script test driver (bash). Sourcing it gives:
#   TEST_SHELL      the shell the scripts under test run with (dash or bash)
#   SCRIPTS_TREE    the scripts tree as the programs extract it (without
#                   .velqroot), assembled in SCRATCH from its sources
#   COMPILER_TREE   the compiler tree in the source tree
#   STAND_INS       the shared folder of recording stand-ins
#   SCRATCH         a fresh directory removed when the driver ends; HOME,
#                   XDG_*, LOCALAPPDATA, OPAMROOT and TMPDIR point into it
# and the functions below. A driver calls `finish` last; its exit status is
# 0 when every check passed, 1 otherwise, 77 when the driver skipped.

set -u
: "${TEST_SHELL:=dash}"
: "${VELQ_SOURCE_DIR:?run the drivers through CTest}"
COMPILER_TREE=$VELQ_SOURCE_DIR/src/runtime/embedded/compiler-tree
STAND_INS=$VELQ_SOURCE_DIR/tests/scripts/stand-ins
export TEST_SHELL COMPILER_TREE STAND_INS

# The directory scratch directories are made in, kept across the re-run of
# require_private_mounts (which sees the TMPDIR set below).
: "${VELQ_HARNESS_TMPDIR:=${TMPDIR:-/tmp}}"
export VELQ_HARNESS_TMPDIR
SCRATCH=$(mktemp -d "$VELQ_HARNESS_TMPDIR/velq-script-test.XXXXXX") && [ -d "$SCRATCH" ] || {
  echo "harness: cannot create a scratch directory" >&2
  exit 2
}
harness_mounts=""
harness_cleanup() {
  local m
  for m in $harness_mounts; do umount "$m" 2>/dev/null || true; done
  rm -rf "$SCRATCH"
}
trap harness_cleanup EXIT
SCRIPTS_TREE=$SCRATCH/scripts-tree
sh "$VELQ_SOURCE_DIR/src/runtime/embedded/assemble-scripts-tree.sh" "$SCRIPTS_TREE" || {
  echo "harness: cannot assemble the scripts tree" >&2
  exit 2
}
export SCRIPTS_TREE
mkdir -p "$SCRATCH/home" "$SCRATCH/tmp" "$SCRATCH/xdg-data" "$SCRATCH/xdg-config" \
  "$SCRATCH/xdg-cache" "$SCRATCH/localappdata"
export HOME=$SCRATCH/home TMPDIR=$SCRATCH/tmp OPAMROOT=$SCRATCH/home/.opam
export XDG_DATA_HOME=$SCRATCH/xdg-data XDG_CONFIG_HOME=$SCRATCH/xdg-config
export XDG_CACHE_HOME=$SCRATCH/xdg-cache LOCALAPPDATA=$SCRATCH/localappdata
unset OPAMSWITCH OPAM_SWITCH_PREFIX VELQ_BUILD_TRACE VELQ_BUILD_TRACE_LEVEL VELQ_GUARD \
  OmbrixOCamlVarsVersion OmbrixOCamlVersion OmbrixOCamlHome OmbrixOCamlMSYS2Dir \
  OmbrixOCamlMode OmbrixOCamlDeploymentId OmbrixOCamlBinaryPaths

harness_failures=0
harness_checks=0
harness_case=""

# case_begin NAME: names the checks that follow in failure reports.
case_begin() { harness_case=$1; }

harness_fail() {
  harness_failures=$((harness_failures + 1))
  printf 'FAIL [%s] %s\n' "$harness_case" "$1" >&2
}

# check_eq EXPECTED ACTUAL [WHAT]
check_eq() {
  harness_checks=$((harness_checks + 1))
  if [ "$1" != "$2" ]; then
    harness_fail "${3:-value}: expected [$1], got [$2]"
  fi
}

# check_contains HAYSTACK NEEDLE [WHAT]
check_contains() {
  harness_checks=$((harness_checks + 1))
  case $1 in
    *"$2"*) ;;
    *) harness_fail "${3:-text}: [$2] not found in [$1]" ;;
  esac
}

# check_file_eq PATH EXPECTED-CONTENT [WHAT]: the file exists and holds
# exactly the text (compared byte for byte, trailing newlines included).
check_file_eq() {
  harness_checks=$((harness_checks + 1))
  if [ ! -f "$1" ]; then
    harness_fail "${3:-$1}: no such file"
  elif ! cmp -s "$1" <(printf '%s' "$2"); then
    harness_fail "${3:-$1}: content differs: [$(cat "$1")] instead of [$2]"
  fi
}

# check_missing PATH [WHAT]
check_missing() {
  harness_checks=$((harness_checks + 1))
  if [ -e "$1" ] || [ -L "$1" ]; then harness_fail "${2:-$1}: exists"; fi
}

# run_capture VAR_PREFIX COMMAND...: runs the command with its output
# streams captured into ${VAR_PREFIX}_out and ${VAR_PREFIX}_err and its
# status into ${VAR_PREFIX}_status. Standard input is empty.
run_capture() {
  local prefix=$1; shift
  local out err status
  out=$(mktemp "$SCRATCH/out.XXXXXX") err=$(mktemp "$SCRATCH/err.XXXXXX")
  status=0
  "$@" >"$out" 2>"$err" </dev/null || status=$?
  printf -v "${prefix}_out" '%s' "$(cat "$out")"
  printf -v "${prefix}_err" '%s' "$(cat "$err")"
  printf -v "${prefix}_status" '%s' "$status"
  rm -f "$out" "$err"
}

# in_shell SNIPPET [ARGS...]: runs the snippet with the shell under test.
in_shell() {
  local snippet=$1; shift
  "$TEST_SHELL" -c "$snippet" velq-test "$@"
}

# lib SNIPPET [ARGS...]: runs the snippet with the shell under test after
# sourcing the shell library that the driver names in LIB, with errexit,
# nounset and noglob as the scripts have them; captures the result into
# r_out, r_err and r_status (run_capture).
lib() {
  local snippet=$1; shift
  run_capture r in_shell "set -euf; . \"\$LIB\"; $snippet" "$@"
}

# skip REASON: ends the driver as skipped (CTest reports the reason).
skip() {
  printf 'SKIP: %s\n' "$1"
  exit 77
}

# require_private_mounts: re-runs the whole driver inside a private mount
# namespace (so that fixed system paths such as /usr/bin/cygpath can be
# bound over with stand-ins), or skips when that is refused. Call it first.
require_private_mounts() {
  if [ -z "${VELQ_IN_PRIVATE_MOUNTS:-}" ]; then
    if ! unshare --mount --propagation private true 2>/dev/null; then
      skip "a private mount namespace is refused here (unshare --mount needs root)"
    fi
    rm -rf "$SCRATCH"
    VELQ_IN_PRIVATE_MOUNTS=1 exec unshare --mount --propagation private bash "$0" "$@"
  fi
}

harness_require_private_mounts() {
  [ -n "${VELQ_IN_PRIVATE_MOUNTS:-}" ] || { echo "$1 outside a private mount namespace" >&2; exit 2; }
}

# harness_cover DIR: covers DIR (once) with an overlay whose writable layer
# lies in the scratch directory, so that files made in DIR or removed from it
# change nothing on the real file system.
harness_cover() {
  local dir layer
  # One overlay for a directory however it is named (/bin may be /usr/bin).
  dir=$(cd -P "$1" && pwd) || { echo "harness: no directory $1" >&2; exit 2; }
  layer=$SCRATCH/overlay$(printf '%s' "$dir" | tr '/' '_')
  [ -d "$layer" ] && return
  mkdir -p "$layer/upper" "$layer/work"
  mount -t overlay overlay -o "lowerdir=$dir,upperdir=$layer/upper,workdir=$layer/work" "$dir" ||
    { echo "harness: cannot cover $dir with an overlay" >&2; exit 2; }
  harness_mounts="$dir $harness_mounts"
}

# bind_over TARGET STAND-IN: inside a private mount namespace, makes TARGET
# show a copy of STAND-IN. An existing TARGET is bound over; a missing one is
# made in its directory, covered with an overlay.
bind_over() {
  harness_require_private_mounts bind_over
  local target=$1 stand_in=$2
  if [ -e "$target" ]; then
    mount --bind "$stand_in" "$target" || { echo "harness: cannot bind over $target" >&2; exit 2; }
    harness_mounts="$target $harness_mounts"
    return
  fi
  harness_cover "$(dirname "$target")"
  cp "$stand_in" "$target"
}

# hide_programs NAME...: inside a private mount namespace, removes every
# program of these names from the directories of PATH and from /usr/bin and
# /bin, so that a case that needs a name to be absent does not depend on what
# the machine has installed. A directory that holds one is covered with an
# overlay first: the real file stays.
hide_programs() {
  harness_require_private_mounts hide_programs
  local name dir dirs
  IFS=: read -r -a dirs <<<"$PATH"
  for name in "$@"; do
    for dir in "${dirs[@]}" /usr/bin /bin; do
      case $dir in /*) ;; *) continue ;; esac
      if [ -e "$dir/$name" ] || [ -L "$dir/$name" ]; then
        harness_cover "$dir"
        rm -f "$dir/$name" || { echo "harness: cannot hide $dir/$name" >&2; exit 2; }
      fi
    done
  done
}

# finish: reports and ends the driver.
finish() {
  if [ "$harness_failures" -ne 0 ]; then
    printf '%d of %d checks failed (%s)\n' "$harness_failures" "$harness_checks" "$TEST_SHELL" >&2
    exit 1
  fi
  printf '%d checks passed (%s)\n' "$harness_checks" "$TEST_SHELL"
  exit 0
}
