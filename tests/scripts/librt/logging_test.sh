#!/usr/bin/env bash
# The shell library's command logging: log_trace's output forms, its exit
# and return on failure, errexit inside a logged shell function, log_shell
# and the timestamp.
# velq-test-shells: dash bash
# shellcheck disable=SC2154 # r_status, r_out and r_err are set by the harness's run_capture
. "$VELQ_SOURCE_DIR/tests/scripts/lib/harness.sh"
export LIB=$SCRIPTS_TREE/vendor/librt/unix/crossplatform-functions.sh
unset LOG_TRACE_RETURN_ERROR_CODE

ts='\[[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}[^]]*\]'

# Commands that stand in for the build tools whose whole command line is
# logged.
mkdir -p "$SCRATCH/private"
printf '#!/bin/sh\nexit 0\n' >"$SCRATCH/private/platform-opam-exec.sh"
chmod +x "$SCRATCH/private/platform-opam-exec.sh"
tools='git() { :; }; make() { :; }; ocaml_configure() { :; }; ocaml_make() { :; }
  make_host() { :; }; make_target() { :; }'

case_begin log-forms
# command (words split on spaces), then what is printed after the timestamp
# ("-" for nothing at all).
while IFS='|' read -r command expected; do
  lib "$tools; log_trace $command"
  check_eq 0 "$r_status" "[$command] status"
  if [ "$expected" = - ]; then
    check_eq "" "$r_err" "[$command] prints nothing"
  elif ! [[ $r_err =~ ^$ts\ (.*)$ ]] || [ "${BASH_REMATCH[1]}" != "$expected" ]; then
    harness_fail "[$command]: expected [<timestamp> $expected], got [$r_err]"
  fi
done <<ROWS
rm -f $SCRATCH/nothing|-
cp /dev/null $SCRATCH/copy|-
git status --short|git status --short
make -C src all|make -C src all
ocaml_configure --prefix /x|ocaml_configure --prefix /x
ocaml_make world|ocaml_make world
make_host a|make_host a
make_target b|make_target b
$SCRATCH/private/platform-opam-exec.sh -p dev list|$SCRATCH/private/platform-opam-exec.sh -p dev list
true with arguments|true
ROWS

case_begin trace-forms
VELQ_BUILD_TRACE=ON lib 'log_trace printf "%s" "a b"'
[[ $r_err =~ ^$ts\ \+\ printf\ %s\ a\ b$ ]] || harness_fail "traced builtin: [$r_err]"
check_eq "a b" "$r_out" "the command ran"
VELQ_BUILD_TRACE=ON lib 'log_trace /bin/true x'
[[ $r_err =~ ^$ts\ \+\ /bin/true\ x$'\n'$ts\ \+\ /bin/true\ took\ [0-9]+s$ ]] ||
  harness_fail "traced executable is timed: [$r_err]"

case_begin failures
lib 'log_trace sh -c "exit 3"; echo went on'
check_eq "3|FATAL: Command failed with exit code 3: sh -c exit 3" "$r_status|$r_out" "exits"
lib 'if log_trace --return-error-code sh -c "exit 4"; then echo 0; else echo "returned $?"; fi; echo went on'
check_eq "0|returned 4
went on" "$r_status|$r_out" "--return-error-code"
LOG_TRACE_RETURN_ERROR_CODE=ON lib 'st=0; log_trace sh -c "exit 5" || st=$?; echo "returned $st"'
check_eq "0|returned 5" "$r_status|$r_out" "LOG_TRACE_RETURN_ERROR_CODE"

case_begin errexit-in-logged-function
lib 'steps() { false; echo after-false; }; log_trace steps; echo went on'
check_eq "1|FATAL: Command failed with exit code 1: steps" "$r_status|$r_out" "with errexit"
run_capture r in_shell '. "$LIB"; steps() { false; echo after-false; }; log_trace steps; echo went on'
check_eq "0|after-false
went on" "$r_status|$r_out" "without errexit"

case_begin log-shell
printf 'echo "ran $1"\necho "$UNSET_IN_SCRIPT"\n' >"$SCRATCH/script.sh"
lib 'log_shell "$1" one' "$SCRATCH/script.sh"
check_eq "ran one" "$r_out" "runs with -u"
[ "$r_status" -ne 0 ] || harness_fail "an unset variable did not fail the script"
printf 'echo "ran $1"\n' >"$SCRATCH/script.sh"
VELQ_BUILD_TRACE=ON lib 'autodetect_posix_shell; log_shell "$1" "a b" c; printf %s "$VELQ_POSIX_SHELL"' "$SCRATCH/script.sh"
shell=${r_out##*$'\n'}
check_eq "@+ $shell $SCRATCH/script.sh a b c
+ echo ran a b" "$r_err" "traced"
VELQ_BUILD_TRACE=ON VELQ_BUILD_TRACE_LEVEL=2 lib 'log_shell "$1" "a b" c' "$SCRATCH/script.sh"
check_eq "@+ $shell $SCRATCH/script.sh a b c
@+| echo \"ran \$1\"
@+: a b
@+: c
+ echo ran a b" "$r_err" "traced at level 2"

case_begin timestamp
lib 'try_iso8601_timestamp'
[[ "[$r_out]" =~ ^$ts$ ]] || harness_fail "timestamp [$r_out]"

finish
