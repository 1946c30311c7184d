#!/usr/bin/env bash
# The opam scripts on a read-only opam root and a read-only project, with
# Debian's opam: they fail with the failing command's status (107 and the
# troubleshooting report for a switch that cannot be made) and write
# nothing. Read-only mounts in a private mount namespace, so that running as
# root does not make the test pass vacuously.
# velq-test-shells: dash bash
# velq-test-labels: opam-real
# velq-test-timeout: 900
. "$VELQ_SOURCE_DIR/tests/scripts/lib/harness.sh"
require_private_mounts "$@"
. "$VELQ_SOURCE_DIR/tests/scripts/opam/lib/opam-test.sh"
require_real_opam
make_repositories 2.1.1
CENTRAL="git+file://$REPOS/default#main"
R=$SCRATCH/root
install_withvelq

run_capture r "$TEST_SHELL" "$INIT_OPAM_ROOT" -p "$ABI" -r "$R" -o "$REAL_OPAM" -c "$CENTRAL" \
    -e "git+file://$REPOS/ombrix#2.1.1"
[ "$r_status" = 0 ] || { echo "the root could not be made: $r_err" >&2; exit 1; }

read_only() {
    mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" || { echo "cannot make $1 read-only" >&2; exit 2; }
    harness_mounts="$1 $harness_mounts"
}
snapshot() { (cd "$1" && find . -print0 | sort -z | xargs -0 ls -ld --time-style=+%s.%N 2>/dev/null | md5sum); }

case_begin "a read-only project"
P=$SCRATCH/project
mkdir -p "$P"
read_only "$P"
run_capture r "$TEST_SHELL" "$CREATE_OPAM_SWITCH" -p "$ABI" -t "$P" -o "$REAL_OPAM" -r "$R" -v "$OCAML_HOME" -y
check_eq 107 "$r_status" "status"
check_contains "$r_err" "[START OF TROUBLESHOOTING]" "the troubleshooting report"
check_contains "$r_err" "Scroll up to see the [TROUBLESHOOTING] logs" "its end"
check_eq "" "$(ls -A "$P")" "the project"

case_begin "a read-only root"
P=$SCRATCH/project2
mkdir -p "$P"
root_before=$(snapshot "$R")
read_only "$R"
run_capture r "$TEST_SHELL" "$INIT_OPAM_ROOT" -p "$ABI" -r "$R" -o "$REAL_OPAM" -c "$CENTRAL"
check_eq 1 "$([ "$r_status" -ne 0 ] && echo 1)" "the root script fails ($r_status)"
check_contains "$r_out" "FATAL: Command failed with exit code $r_status: " "the failing command named"
run_capture r "$TEST_SHELL" "$CREATE_OPAM_SWITCH" -p "$ABI" -t "$P" -o "$REAL_OPAM" -r "$R" -v "$OCAML_HOME" -y
check_eq 107 "$r_status" "the switch script fails"
check_eq "$root_before" "$(snapshot "$R")" "the root"
check_missing "$P/_opam/.velq" "no marker"

finish
