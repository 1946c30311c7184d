#!/usr/bin/env bash
# The shared tool functions of _common_tool.sh, sourced by the shell under
# test: where the opam root and the switches are, and the troubleshooting
# report of a failed opam command.
# velq-test-shells: dash bash
# shellcheck disable=SC2154 # t_status, t_out and t_err are set by the harness's run_capture
. "$VELQ_SOURCE_DIR/tests/scripts/lib/harness.sh"
. "$VELQ_SOURCE_DIR/tests/scripts/opam/lib/opam-test.sh"

unset VELQ_OPAM_ROOT STATEDIR KORVO_INVOCATION VELQ_BUILD_PRINT_LOGS_ON_ERROR
export VELQDIR=$VELQ OPAMEXE=$STAND_IN_OPAM

# tool SNIPPET [ARGS...]: runs the snippet after sourcing the functions,
# into t_*.
tool() {
    local snippet=$1
    shift
    # shellcheck disable=SC2016 # expanded by the shell under test
    run_capture t in_shell '. "$VELQDIR/vendor/librt/unix/_common_tool.sh"; '"$snippet" "$@"
}

case_begin "the root version of a marker written with CR LF"
CRLF=$SCRATCH/velq-crlf
make_velqdir "$CRLF" 2.1.1
printf 'velq_root_version=2.1.1\r\n' >"$CRLF/.velqroot"
VELQDIR=$CRLF tool 'printf "[%s] [%s]\n" "$velq_root_version" "$WRAP_COMMANDS_CACHE_KEY"'
check_eq "[2.1.1] [wrap-commands.2.1.1]" "$t_out" "the version and the wrap key"

case_begin "the opam root"
# environment | what opam says | opam's version | root or FATAL text | status
cases=(
    "VELQ_OPAM_ROOT=$SCRATCH/explicit STATEDIR=$SCRATCH/state|||$SCRATCH/explicit|0"
    "STATEDIR=$SCRATCH/state/|||$SCRATCH/state/opam|0"
    "OPAMROOT=$SCRATCH/from-env|||$SCRATCH/from-env|0"
    "OPAMROOT=|$SCRATCH/said-by-opam||$SCRATCH/said-by-opam|0"
    "OPAMROOT=||2.1.2|$HOME/.opam|0"
    "OPAMROOT=||2.2.0~beta2|$HOME/.opam|0"
    "OPAMROOT=||2.3.0|$XDG_CONFIG_HOME/opam|0"
    "OPAMROOT=||1.2.2|FATAL: You will need to upgrade $STAND_IN_OPAM to Opam 2.0+|107"
)
for c in "${cases[@]}"; do
    IFS='|' read -r assignments said version expected status <<<"$c"
    case_begin "the opam root: $assignments $said $version"
    rm -f "$CONTROL"/*
    if [ -n "$said" ]; then echo "$said" >"$CONTROL/var-root.out"; fi
    if [ -n "$version" ]; then echo "$version" >"$CONTROL/version.out"; fi
    # shellcheck disable=SC2086 # the assignments of the table
    run_capture t env $assignments "$TEST_SHELL" -c \
        '. "$VELQDIR/vendor/librt/unix/_common_tool.sh"; set_opamrootdir; printf "%s\n" "$OPAMROOTDIR_BUILDHOST"'
    check_eq "$status" "$t_status" "status"
    if [ "$status" = 0 ]; then check_eq "$expected" "$t_out" "root"; else check_contains "$t_err" "$expected" "message"; fi
done
rm -f "$CONTROL"/*

case_begin "the switches"
export VELQ_OPAM_ROOT=$SCRATCH/root
mkdir -p "$SCRATCH/proj"
# shellcheck disable=SC2016 # expanded by the shell under test
show='printf "%s|%s|%s\n" "$OPAMSWITCHISGLOBAL" "$OPAMSWITCHFINALDIR_BUILDHOST" "$OPAMSWITCHNAME_EXPAND"'
tool "cd \"\$1\" && set_opamrootandswitchdir proj '' && $show" "$SCRATCH"
check_eq "OFF|$SCRATCH/proj/_opam|$SCRATCH/proj" "$t_out" "a local switch, named by its absolute directory"
tool "set_opamrootandswitchdir '' play && $show"
check_eq "ON|$SCRATCH/root/play|play" "$t_out" "a global switch"
tool "set_opamrootandswitchdir '' ''"
check_eq 71 "$t_status" "neither"
check_eq "FATAL: Only one of TARGETLOCAL_OPAMSWITCH TARGETGLOBAL_OPAMSWITCH may be specified
FATAL: Only one of TARGETLOCAL_OPAMSWITCH TARGETGLOBAL_OPAMSWITCH may be specified" "$t_err" "its two lines"
tool "set_opamrootandswitchdir a b"
check_eq 71 "$t_status" "both"
tool "set_opamswitchdir_of_system windows_x86_64 && $show"
check_eq "ON|$SCRATCH/root/velq|velq" "$t_out" "the system switch of an explicit root"
KORVO_INVOCATION=ON tool "set_opamswitchdir_of_system windows_x86_64 && $show"
check_eq "ON|$SCRATCH/root/korvo-windows_x86_64|korvo-windows_x86_64" "$t_out" "the system switch of korvo"
unset VELQ_OPAM_ROOT
tool "VELQHOME_BUILDHOST=$SCRATCH/home-dir; set_opamswitchdir_of_system windows_x86_64 && $show"
check_eq "OFF|$SCRATCH/home-dir/velq/_opam|$SCRATCH/home-dir/velq" "$t_out" "the system switch of an installation"

case_begin "switch state sections"
mkdir -p "$SCRATCH/sw/.opam-switch"
printf '%s\n' 'opam-version: "2.0"' 'pinned: [' '  "a.1"' ']' 'roots: ["b.2"]' >"$SCRATCH/sw/.opam-switch/switch-state"
tool 'get_opam_switch_state_toplevelsection "$1" pinned' "$SCRATCH/sw"
check_eq 'pinned: [
  "a.1"
]' "$t_out" "the pinned section"
tool 'delete_opam_switch_state_toplevelsection "$1" pinned' "$SCRATCH/sw"
check_eq 'opam-version: "2.0"
roots: ["b.2"]' "$t_out" "the state without it"
tool 'get_opam_switch_state_toplevelsection "$1" pinned' "$SCRATCH/none"
check_eq 71 "$t_status" "no switch"
check_eq "FATAL: There is no Opam switch at $SCRATCH/none" "$t_err" "its message"

case_begin "opam's logs after a failure"
mkdir -p "$SCRATCH/logroot/log"
printf 'build step failed\n' >"$SCRATCH/logroot/log/pkg-123.out"
printf 'not shown\n' >"$SCRATCH/logroot/log/log-456.out"
printf 'not shown\n' >"$SCRATCH/logroot/log/ocaml-variants-1.out"
printf 'OLD=1\n' >"$SCRATCH/logroot/log/pkg-123.env"
touch -d '2 days ago' "$SCRATCH/logroot/log/old.out"
export OPAMROOTDIR_BUILDHOST=$SCRATCH/logroot
tool 'print_opam_logs_on_error sh -c "exit 4"; echo not reached'
check_eq 4 "$t_status" "the command's status"
check_eq "" "$t_err" "no report unless asked"
VELQ_BUILD_PRINT_LOGS_ON_ERROR=ON tool 'print_opam_logs_on_error sh -c "exit 4"'
check_eq 4 "$t_status" "the command's status"
check_contains "$t_err" "========= [START OF TROUBLESHOOTING] ===========" "the start"
check_contains "$t_err" "========= [TROUBLESHOOTING] pkg-123.env ===========

OLD=1" "the environment log"
check_contains "$t_err" "========= [TROUBLESHOOTING] pkg-123.out ===========

build step failed" "the recent output log"
check_contains "$t_err" "The command sh -c exit 4 failed with exit code 4. Scroll up" "the end"
case $t_err in *"not shown"* | *old.out*) harness_fail "skipped or old logs shown: $t_err" ;; esac
VELQ_BUILD_PRINT_LOGS_ON_ERROR=ON tool 'print_opam_logs_on_error true; echo went on'
check_eq "0 went on" "$t_status $t_out" "a command that succeeds"

finish
