#!/usr/bin/env bash
# The opam command runner (platform-opam-exec.sh) and the platform launcher
# (_within_dev.sh), with the recording opam: the opam command line of each
# subcommand, the compiler environment, with-velq in front of exec, the
# prehooks, and the refused option combinations.
# velq-test-shells: dash bash
# shellcheck disable=SC2154 # r_status, r_out and r_err are set by the harness's run_capture
. "$VELQ_SOURCE_DIR/tests/scripts/lib/harness.sh"
. "$VELQ_SOURCE_DIR/tests/scripts/opam/lib/opam-test.sh"

unset CC
ROOT=$SCRATCH/root
PROJ=$SCRATCH/proj
mkdir -p "$ROOT" "$PROJ/_opam/.opam-switch"
echo 'opam-version: "2.0"' >"$ROOT/config"
echo 'opam-version: "2.0"' >"$PROJ/_opam/.opam-switch/switch-config"
export OPAM_STAND_IN_RECORD_ENV=CC

# runner OPTION... -- SUBCOMMAND...: runs the runner into r_*, after
# clearing the log.
runner() {
    rm -f "$LOG"
    run_capture r "$TEST_SHELL" "$OPAM_EXEC" "$@"
}

# The opam call of a run (the environment statement's "opam env" left out)
# and whether it had the compiler environment.
opam_call() { [ ! -f "$LOG" ] || awk '/^opam \[/ && !/\[env\] \[--quiet\]/ { print; exit }' "$LOG"; }
call_env() { [ ! -f "$LOG" ] || awk 'found { print; exit } /^opam \[/ && !/\[env\] \[--quiet\]/ { found = 1 }' "$LOG"; }
compiler_env() { case $(call_env) in *CC=*) echo yes ;; *) echo no ;; esac; }

case_begin "subcommand table"
install_withvelq
WV=$WITHVELQ_HOME/bin/with-velq
# selection | arguments | opam's arguments | compiler environment
cases=(
    "-t $PROJ|help topics|[help] [topics]|no"
    "-t $PROJ|init --bare|[init] [--root] [$ROOT] [--switch] [$PROJ] [--bare]|no"
    "-t $PROJ|list --installed|[list] [--root] [$ROOT] [--switch] [$PROJ] [--installed]|no"
    "-t $PROJ|option setenv|[option] [--root] [$ROOT] [--switch] [$PROJ] [setenv]|no"
    "-t $PROJ|repository list --short|[repository] [--root] [$ROOT] [--switch] [$PROJ] [list] [--short]|no"
    "-t $PROJ|switch create x|[switch] [--root] [$ROOT] [--switch] [$PROJ] [create] [x]|yes"
    "-t $PROJ|switch list|[switch] [--root] [$ROOT] [--switch] [$PROJ] [list]|no"
    "-t $PROJ|install foo|[install] [--root] [$ROOT] [--switch] [$PROJ] [foo]|no"
    "-s|install foo|[install] [--root] [$ROOT] [foo]|yes"
    "-s|upgrade --fixup|[upgrade] [--root] [$ROOT] [--fixup]|yes"
    "-s|pin list|[pin] [--root] [$ROOT] [list]|yes"
    "-t $PROJ|var velq-abi|[var] [--root] [$ROOT] [--switch] [$PROJ] [velq-abi]|no"
    "-t $PROJ|exec -- ocaml -version|[exec] [--root] [$ROOT] [--switch] [$PROJ] [--] [$WV] [ocaml] [-version]|no"
    "-t $PROJ|exec ocaml|[exec] [--root] [$ROOT] [--switch] [$PROJ] [$WV] [ocaml]|no"
    "-a -t $PROJ|exec -- ocaml|[exec] [--root] [$ROOT] [--switch] [$PROJ] [--] [ocaml]|yes"
    "-s|exec -- ocaml|[exec] [--root] [$ROOT] [--] [ocaml]|yes"
    "|exec -- ocaml|[exec] [--root] [$ROOT] [--] [ocaml]|no"
)
for c in "${cases[@]}"; do
    IFS='|' read -r selection words expected compiler <<<"$c"
    case_begin "subcommand table: $selection $words"
    # shellcheck disable=SC2086 # words of the table
    runner -p "$ABI" -r "$ROOT" -o "$STAND_IN_OPAM" $selection -- $words
    check_eq 0 "$r_status" "status ($r_err)"
    check_eq "opam $expected" "$(opam_call)" "opam's arguments"
    check_eq "$compiler" "$(compiler_env)" "compiler environment"
done

case_begin "exec without an installed with-velq gets the compiler environment"
rm -rf "$WITHVELQ_HOME"
runner -p "$ABI" -r "$ROOT" -o "$STAND_IN_OPAM" -t "$PROJ" -- exec -- ocaml
check_eq "opam [exec] [--root] [$ROOT] [--switch] [$PROJ] [--] [ocaml]" "$(opam_call)"
check_eq yes "$(compiler_env)" "compiler environment"
install_withvelq
runner -p "$ABI" -r "$ROOT" -o "$STAND_IN_OPAM" -t "$PROJ" -- exec -- ocaml
check_eq "opam [exec] [--root] [$ROOT] [--switch] [$PROJ] [--] [$WV] [ocaml]" "$(opam_call)"

case_begin "switch not yet there: no --switch"
runner -p "$ABI" -r "$ROOT" -o "$STAND_IN_OPAM" -n fresh -- list
check_eq "opam [list] [--root] [$ROOT]" "$(opam_call)"

case_begin "root without config: only init gets --root"
runner -p "$ABI" -r "$SCRATCH/empty-root" -o "$STAND_IN_OPAM" -- list
check_eq "opam [list]" "$(opam_call)"
runner -p "$ABI" -r "$SCRATCH/empty-root" -o "$STAND_IN_OPAM" -- init --bare
check_eq "opam [init] [--root] [$SCRATCH/empty-root] [--bare]" "$(opam_call)"
check_eq "" "$(logged 'opam [env]')" "no environment statement without a root"

case_begin "the caller's opam environment is not passed on"
export OPAM_STAND_IN_RECORD_ENV="OPAMROOT OPAMSWITCH OPAM_SWITCH_PREFIX TMPDIR"
OPAMROOT=$SCRATCH/elsewhere OPAMSWITCH=other OPAM_SWITCH_PREFIX=$SCRATCH/other \
    runner -p "$ABI" -r "$ROOT" -o "$STAND_IN_OPAM" -t "$PROJ" -- list
check_contains "$(call_env)" "OPAMROOT= OPAMSWITCH= OPAM_SWITCH_PREFIX= TMPDIR=$SCRATCH/tmp/velqw." "opam's environment"
export OPAM_STAND_IN_RECORD_ENV=CC

case_begin "prehooks"
export OPAM_STAND_IN_RECORD_ENV="VELQ_SINGLE VELQ_DOUBLE"
printf 'VELQ_SINGLE="from the file"\nexport VELQ_SINGLE\n' >"$SCRATCH/single.sh"
runner -p "$ABI" -r "$ROOT" -o "$STAND_IN_OPAM" -t "$PROJ" -0 "$SCRATCH/single.sh" \
    -1 "printf 'VELQ_DOUBLE=from-the-output\\r\\nexport VELQ_DOUBLE\\r\\n'" -- list
check_eq 0 "$r_status" "status ($r_err)"
check_eq "env VELQ_SINGLE=from the file VELQ_DOUBLE=from-the-output" \
    "$(call_env)" "what the prehooks set"
export OPAM_STAND_IN_RECORD_ENV=CC
runner -p "$ABI" -r "$ROOT" -o "$STAND_IN_OPAM" -t "$PROJ" -1 'echo before; false' -- list
check_eq 107 "$r_status" "a failing prehook"
check_contains "$r_err" "FATAL: The following prehook failed:
>>>
'$STAND_IN_OPAM' env --quiet --root '$ROOT' --set-root --switch '$PROJ' --set-switch || true
echo before; false
<<<" "its report"
check_eq "" "$(opam_call)" "opam did not run"

case_begin "option errors"
printf 'not executable\n' >"$SCRATCH/opam-not-executable"
check_refusals "$OPAM_EXEC" \
    "-p $ABI -s -n x -- list|1|FATAL: At most one of -t LOCALOPAMSWITCH, -s, -n GLOBALOPAMSWITCH may be specified" \
    "-p $ABI -t $PROJ -n x -- list|1|FATAL: At most one of -t LOCALOPAMSWITCH, -s, -n GLOBALOPAMSWITCH may be specified" \
    "-p $ABI -b -t $PROJ -- list|1|FATAL: Cannot use -t LOCALOPAMSWITCH, -s or -n GLOBALOPAMSWITCH with the -b option" \
    "-p $ABI -d $SCRATCH/state -r $ROOT -- list|1|Both -d and -r cannot be specified at the same time" \
    "-r $ROOT -- list|1|FATAL: Missing -p VELQABI option" \
    "-p $ABI -r $ROOT|1|Usage:" \
    "-p $ABI -r $ROOT --|1|Usage:" \
    "-p $ABI -q -- list|1|This is not an option: -q" \
    "-p dev -- list|0|Usage:" \
    "-h|0|Usage:" \
    "-p $ABI -r $ROOT -o $SCRATCH/missing -- list|107|FATAL: The opam executable or opam home $SCRATCH/missing does not exist or is not executable" \
    "-p $ABI -r $ROOT -o $SCRATCH/opam-not-executable -- list|107|FATAL: The opam executable or opam home $SCRATCH/opam-not-executable does not exist or is not executable" \
    "-p $ABI -r $ROOT -o $SCRATCH -- list|107|FATAL: OPAMHOME is $SCRATCH yet $SCRATCH/bin/opam[-real]{.exe} does not exist" \
    "-p $ABI -r $ROOT -o $STAND_IN_OPAM -n ../escape -- list|71|FATAL: The global opam switch name ../escape must be a single directory name"

case_begin "platform launcher"
run_capture w "$TEST_SHELL" "$WITHIN_DEV"
check_eq 1 "$w_status" "no command"
check_contains "$w_err" "Usage:" "usage"
run_capture w "$TEST_SHELL" "$WITHIN_DEV" -p dev -- true
check_eq 0 "$w_status" "-p dev"
check_contains "$w_err" "Usage:" "usage for dev"
run_capture w "$TEST_SHELL" "$WITHIN_DEV" -p "$ABI" -- sh -c 'printf "%s" "$PATH"; exit 7'
check_eq 7 "$w_status" "the command's status"
case ":$w_out:" in
    *":$SCRATCH/bin:"*) harness_fail "the caller's PATH leaked in: $w_out" ;;
esac
check_contains ":$w_out:" ":/usr/bin:" "the system PATH"
printf 'VELQ_FROM_FILE=yes\nexport VELQ_FROM_FILE\n' >"$SCRATCH/pre.sh"
run_capture w "$TEST_SHELL" "$WITHIN_DEV" -p "$ABI" -0 "$SCRATCH/pre.sh" -1 "echo 'VELQ_FROM_OUTPUT=yes; export VELQ_FROM_OUTPUT'" -- \
    sh -c 'echo "$VELQ_FROM_FILE $VELQ_FROM_OUTPUT"'
check_eq "yes yes" "$w_out" "what the prehooks export reaches the command"
# The statements run in the shell that sourced the file: they see its
# variables and functions, exported or not.
printf 'velq_greeting=hello\nvelq_shout() { echo "$1!"; }\n' >"$SCRATCH/pre-local.sh"
# shellcheck disable=SC2016 # expanded by the prehook shell
run_capture w "$TEST_SHELL" "$WITHIN_DEV" -p "$ABI" -0 "$SCRATCH/pre-local.sh" \
    -1 'echo "VELQ_SEEN=\"$(velq_shout "$velq_greeting")\"; export VELQ_SEEN"' -- sh -c 'echo "$VELQ_SEEN"'
check_eq 0 "$w_status" "status ($w_err)"
check_eq "hello!" "$w_out" "the statements see what the file set"
# A failing statement stops the statements that follow it.
run_capture w "$TEST_SHELL" "$WITHIN_DEV" -p "$ABI" -1 "false; echo 'touch $SCRATCH/after-failure'" -- true
check_eq 107 "$w_status" "a failing statement"
check_missing "$SCRATCH/after-failure" "nothing after the failing statement"
# With the compiler environment, unless the switch is wrapped by with-velq.
mkdir -p "$SCRATCH/wrapped/.velq/opam-cache"
touch "$SCRATCH/wrapped/.velq/opam-cache/wrap-commands.2.1.1"
run_capture w "$TEST_SHELL" "$WITHIN_DEV" -p "$ABI" -c -- sh -c 'echo "${CC:+set}"'
check_eq "set" "$w_out" "-c gives the compiler environment"
OPAM_SWITCH_PREFIX=$SCRATCH/wrapped run_capture w "$TEST_SHELL" "$WITHIN_DEV" -p "$ABI" -c -- sh -c 'echo "${CC:+set}"'
check_eq "" "$w_out" "a wrapped switch needs none"

case_begin "work directories are removed"
check_eq "" "$(ls "$SCRATCH/tmp")" "what is left in TMPDIR"

case_begin "quoting for the shell keeps every byte"
for word in "it's" "" "a b" "'" "two
lines" "\$HOME \`x\` \"q\" \\"; do
    # shellcheck disable=SC2016 # evaluated by the shell under test
    got=$(VELQDIR=$VELQ in_shell '. "$VELQDIR/vendor/librt/unix/_common_tool.sh"; q=$(common_tool_single_quote "$1"); eval "printf %s $q"' "$word")
    check_eq "$word" "$got" "quoted [$word]"
done

finish
