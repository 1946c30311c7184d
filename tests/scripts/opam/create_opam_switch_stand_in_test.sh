#!/usr/bin/env bash
# create-opam-switch.sh with the recording opam: the refused command lines,
# the invariant with its compiler option packages, what a second run does,
# and a run killed inside a step.
# velq-test-shells: dash bash
# velq-test-labels: opam-stand-in
# velq-test-timeout: 900
# shellcheck disable=SC2154 # r_status, r_out and r_err are set by the harness's run_capture
. "$VELQ_SOURCE_DIR/tests/scripts/lib/harness.sh"
. "$VELQ_SOURCE_DIR/tests/scripts/opam/lib/opam-test.sh"

unset VELQ_COMPILE_CM_HAVE_AFL VELQ_OPAM_FORCE_INTERACTIVE VELQ_BUILD_TRACE
R=$SCRATCH/root
mkdir -p "$R/repo/default" "$R/repo/ombrix-2.1.1"
echo 'opam-version: "2.0"' >"$R/config"
install_withvelq

# switch_script [VELQDIR] OPTION...: runs the switch script with the root and
# the recording opam into r_*, with a fresh log.
switch_script() {
    local script=$CREATE_OPAM_SWITCH
    if [ -d "${1:-}" ]; then script=$1/vendor/pkgrt/src/unix/create-opam-switch.sh; shift; fi
    rm -f "$LOG"
    run_capture r "$TEST_SHELL" "$script" -r "$R" -o "$STAND_IN_OPAM" "$@"
}
opam_calls() { calls | grep '^opam' || true; }
# The invariant a run gave opam: at the creation or in set-invariant.
invariant_given() {
    opam_calls | grep -F -e '[create]' -e '[set-invariant]' | grep -o -- '\[--packages=[^]]*\]\|\[--empty\]'
}

case_begin "command-line errors"
check_refusals "$CREATE_OPAM_SWITCH" \
    "-p $ABI|1|FATAL: One of -t LOCALOPAMSWITCH, -s, -n GLOBALOPAMSWITCH must be specified" \
    "-p $ABI -s -t $SCRATCH/p|1|FATAL: At most one of -t LOCALOPAMSWITCH, -s, -n GLOBALOPAMSWITCH may be specified" \
    "-p $ABI -n a -t $SCRATCH/p|1|FATAL: At most one of -t LOCALOPAMSWITCH, -s, -n GLOBALOPAMSWITCH may be specified" \
    "-t $SCRATCH/p|1|FATAL: Missing -p VELQABI option" \
    "-p $ABI -t $SCRATCH/p -d $SCRATCH/s -r $R|1|Both -d and -r cannot be specified at the same time" \
    "-p $ABI -t $SCRATCH/p -q|1|This is not an option: -q" \
    "-p dev|0|Usage:" \
    "-h|0|Usage:" \
    "-p $ABI -t $SCRATCH/p -r $R -o $STAND_IN_OPAM|1|FATAL: Missing -b BUILDTYPE. Required except when -v OCAMLHOME is specified and contains bin/ocaml or usr/bin/ocaml" \
    "-p $ABI -t $SCRATCH/p -b Release -e =value|1|FATAL: The environment setting =value does not have the form NAME=VALUE with a name made of letters, digits and _" \
    "-p $ABI -t $SCRATCH/p -b Release -e NOVALUE|1|FATAL: The environment setting NOVALUE does not have the form NAME=VALUE with a name made of letters, digits and _" \
    "-p $ABI -t $SCRATCH/p -b Release -e ../X=1|1|FATAL: The environment setting ../X=1 does not have the form NAME=VALUE with a name made of letters, digits and _" \
    "-p $ABI -t $SCRATCH/p -b Release -f a/b=1|1|FATAL: The variable setting a/b=1 does not have the form NAME=VALUE with a name made of letters, digits, _ and -, beginning with a letter" \
    "-p $ABI -t $SCRATCH/p -b Release -f =1|1|FATAL: The variable setting =1 does not have the form NAME=VALUE with a name made of letters, digits, _ and -, beginning with a letter" \
    "-p $ABI -t $SCRATCH/p -b Release -R nameonly|1|FATAL: The extra repository nameonly does not have the form NAME=EXTRAREPO" \
    "-p $ABI -t $SCRATCH/p -b Release -R name=|1|FATAL: The extra repository name= does not have the form NAME=EXTRAREPO" \
    "-p $ABI -t $SCRATCH/p -b Release -R ../../evil=/r|1|FATAL: The extra repository ../../evil=/r does not have the form NAME=EXTRAREPO with a name made of letters, digits, _, - and ., beginning with a letter or digit" \
    "-p $ABI -t $SCRATCH/p -b Release -R x,y=/r|1|FATAL: The extra repository x,y=/r does not have the form NAME=EXTRAREPO with a name made of letters, digits, _, - and ., beginning with a letter or digit" \
    "-p $ABI -t $SCRATCH/p -b Release -R --kind=/r|1|FATAL: The extra repository --kind=/r does not have the form NAME=EXTRAREPO with a name made of letters, digits, _, - and ., beginning with a letter or digit" \
    "-p $ABI -r $R -o $STAND_IN_OPAM -t $SCRATCH/p -b Release -R xtra=--help|1|FATAL: The extra repository xtra=--help has an address that begins with -, which opam would read as an option" \
    "-p $ABI -r $R -o $STAND_IN_OPAM -t $SCRATCH/p -b Release -R good=-evil|1|FATAL: The extra repository good=-evil has an address that begins with -, which opam would read as an option" \
    "-p $ABI -r $R -o $STAND_IN_OPAM -b Release -n ../../escape|71|FATAL: The global opam switch name ../../escape must be a single directory name"
check_missing "$SCRATCH/p" "no switch directory made"

case_begin "a name with a line feed is refused whatever its lines"
# option | setting
while IFS='|' read -r option setting; do
    case_begin "a name with a line feed: $option"
    rm -f "$LOG"
    run_capture r "$TEST_SHELL" "$CREATE_OPAM_SWITCH" -p "$ABI" -t "$SCRATCH/p" -b Release "$option" \
        "ok"$'\n'"$setting"
    check_eq 1 "$r_status" "status"
    check_contains "$r_err" "does not have the form" "message"
    check_eq "" "$(calls | grep '^opam')" "no opam command"
done <<'TABLE'
-R|../../evil=/r
-e|../X=1
-f|../x=1
TABLE
check_missing "$SCRATCH/p" "no switch directory made"

case_begin "the usage comes before the missing build type"
switch_script -p "$ABI" -t "$SCRATCH/p"
case $r_err in "Usage:"*"FATAL: Missing -b BUILDTYPE"*) ;; *) harness_fail "order of the texts: $r_err" ;; esac

case_begin "a scripts directory without .velqroot"
NOROOT=$SCRATCH/no-velqroot
make_velqdir "$NOROOT" 2.1.1
rm "$NOROOT/.velqroot"
switch_script "$NOROOT" -p "$ABI" -t "$SCRATCH/p" -b Release
check_eq 1 "$r_status" "status"
check_eq "FATAL: Not launched within a directory tree containing a .velqroot file" "$r_err" "message"
check_eq "" "$(opam_calls)" "opam did not run"

case_begin "the invariant of a built compiler"
# ABI | build type | more options | invariant
cases=(
    "linux_x86_64|Release||velq-base-compiler.4.14.2~v2.1.1,ocaml-option-flambda,conf-withvelq"
    "linux_x86_64|Debug||velq-base-compiler.4.14.2~v2.1.1,velq-option-debuginfo,ocaml-option-fp,conf-withvelq"
    "linux_x86_64|ReleaseCompatPerf||velq-base-compiler.4.14.2~v2.1.1,ocaml-option-fp,ocaml-option-flambda,conf-withvelq"
    "linux_x86_64|ReleaseCompatFuzz||velq-base-compiler.4.14.2~v2.1.1,ocaml-option-flambda,ocaml-option-afl,conf-withvelq"
    "linux_x86|Debug||velq-base-compiler.4.14.2~v2.1.1,velq-option-debuginfo,ocaml-option-32bit,conf-withvelq"
    "linux_arm32v7|Release||velq-base-compiler.4.14.2~v2.1.1,velq-option-minsize,ocaml-option-flambda,ocaml-option-32bit,conf-withvelq"
    "windows_x86|Debug||velq-base-compiler.4.14.2~v2.1.1,velq-option-debuginfo,ocaml-option-32bit,conf-withvelq"
    "windows_x86_64|Release|-v 4.14.0|velq-base-compiler.4.14.0~v2.1.1,ocaml-option-flambda,conf-withvelq"
    "linux_x86_64|Release|-m extra|velq-base-compiler.4.14.2~v2.1.1,ocaml-option-flambda,conf-withvelq,extra"
    "linux_x86_64|Release|-z|conf-withvelq"
)
# One switch for all: the first run creates it, the others set its invariant.
rm -rf "$SCRATCH/built"
for c in "${cases[@]}"; do
    IFS='|' read -r abi buildtype more invariant <<<"$c"
    case_begin "invariant: $abi $buildtype $more"
    # shellcheck disable=SC2086 # the words of the table
    switch_script -p "$abi" -t "$SCRATCH/built" -b "$buildtype" -a -y -m conf-withvelq $more
    check_eq 0 "$r_status" "status ($r_err)"
    check_eq "[--packages=$invariant]" "$(invariant_given)" "the invariant"
done
case_begin "invariant: AFL asked through the compile settings"
VELQ_COMPILE_CM_HAVE_AFL=ON switch_script -p linux_x86_64 -t "$SCRATCH/built" -b Release -a
check_eq "[--packages=velq-base-compiler.4.14.2~v2.1.1,ocaml-option-flambda,ocaml-option-afl]" "$(invariant_given)" "the invariant"
case_begin "invariant: none at all"
rm -rf "$SCRATCH/built"
switch_script -p linux_x86_64 -t "$SCRATCH/built" -b Release -a -z
check_eq "[--empty]" "$(invariant_given)" "an empty switch"
case_begin "invariant: a root version with a dash"
DASHED=$SCRATCH/velq-rc
make_velqdir "$DASHED" 2.2.0-rc1
mkdir -p "$R/repo/ombrix-2.2.0-rc1"
switch_script "$DASHED" -p linux_x86_64 -t "$SCRATCH/built" -b Release -a
check_eq "[--packages=velq-base-compiler.4.14.2~v2.2.0~rc1,ocaml-option-flambda]" "$(invariant_given)" "the invariant"
check_contains "$(opam_calls)" "[set-repos] [ombrix-2.2.0-rc1] [default]" "the repositories"

case_begin "a new switch, then the same run again"
P=$SCRATCH/proj
mkdir -p "$P"
printf 'ombrix-2.1.1\ndefault\n' >"$CONTROL/repository-list.out"
run_twice=(-p "$ABI" -t "$P" -v "$OCAML_HOME" -m conf-withvelq -y -R "extra=$SCRATCH/extra-repo" -e "FOO+=a\\b\"c" -j '"echo" "pre"')
switch_script "${run_twice[@]}"
check_eq 0 "$r_status" "status ($r_err)"
first=$(opam_calls)
check_contains "$first" "opam [repository] [--root] [$R] [add] [extra] [$SCRATCH/extra-repo] [--yes] [--dont-select] [--kind] [local]" "the extra repository"
check_contains "$first" "[switch] [--root] [$R] [remove] [--yes] [$P]" "a partial switch removed first"
check_contains "$first" "[create] [--yes] [--jobs=" "the switch created"
check_contains "$first" "[--no-install] [--repos=extra,ombrix-2.1.1,default] [--packages=ocaml-system.$OCAML_VERSION,conf-withvelq] [$P]" "with the repositories and the invariant"
check_contains "$first" "[setenv+=FOO += \"a\\\\b\\\"c\"]" "an environment setting"
check_contains "$first" "[--switch] [$P] [velq-abi=$ABI]" "the ABI variable"
check_contains "$first" "[wrap-build-commands=[\"$WITHVELQ_HOME/bin/with-velq\"]]" "with-velq wraps the builds"
check_contains "$first" "[pre-build-commands=[[\"echo\" \"pre\"]]]" "the pre-build command"
mkdir -p "$R/repo/extra"
printf 'extra\nombrix-2.1.1\ndefault\n' >"$CONTROL/repository-list.out"
switch_script "${run_twice[@]}"
check_eq 0 "$r_status" "status ($r_err)"
check_eq "opam [repository] [--root] [$R] [--switch] [$P] [list] [--short]
opam [switch] [--root] [$R] [--switch] [$P] [set-invariant] [--quiet] [--packages=ocaml-system.$OCAML_VERSION,conf-withvelq]" \
    "$(opam_calls)" "the second run only checks"
COMPLETE=$P/_opam/.velq/opam-cache/switch-complete.2.1.1
[ -e "$COMPLETE" ] || harness_fail "no mark of a complete switch"

case_begin "a run that fails takes the mark of a complete switch away"
# A step this run adds fails: the switch is not complete until a run does
# every step again.
echo "1 5" >"$CONTROL/var-note.fail"
switch_script "${run_twice[@]}" -f note=x
check_eq 5 "$r_status" "status"
check_missing "$COMPLETE" "the mark"
switch_script "${run_twice[@]}" -f note=x
check_eq 0 "$r_status" "status of the next run ($r_err)"
[ -e "$COMPLETE" ] || harness_fail "no mark after the next run"

case_begin "values keep their line feeds"
# All in one run: each run of the script costs hundreds of processes.
values=($'a\n' $'\n' $'two\nlines\n\n' $'it\'s\n')
notes=()
for i in "${!values[@]}"; do notes+=(-f "note$i=${values[$i]}"); done
switch_script "${run_twice[@]}" "${notes[@]}"
check_eq 0 "$r_status" "status ($r_err)"
for i in "${!values[@]}"; do
    case_begin "values keep their line feeds: [${values[$i]}]"
    check_contains "$(calls)" "[--switch] [$P] [note$i=${values[$i]}]" "the variable as given"
done

case_begin "the debug linker flags: set for a Windows debug build, removed otherwise"
printf '%s\n' 'setenv: [' '  [FLEXLINKFLAGS += " -link /DEBUG:FULL"]' '  [PATH += "/opt/x"]' ']' \
    >>"$P/_opam/.opam-switch/switch-config"
printf '%s\n' '[[FLEXLINKFLAGS += " -link /DEBUG:FULL"] [FLEXLINKFLAGS = "kept"]' \
    ' [FLEXLINKFLAGS += "-someone-elses"] [PATH += "/opt/x \"q\" ]"]]' >"$CONTROL/option-setenv.out"
switch_script "${run_twice[@]}"
check_eq 0 "$r_status" "status ($r_err)"
check_eq "opam [option] [--root] [$R] [--switch] [$P] [setenv]
opam [option] [--root] [$R] [--switch] [$P] [setenv-=FLEXLINKFLAGS += \" -link /DEBUG:FULL\"]" \
    "$(opam_calls | grep -F '[option]')" "only the script's own debug setting removed"
switch_script "${run_twice[@]}" -p windows_x86_64 -b Debug
check_contains "$(opam_calls)" "[setenv+=FLEXLINKFLAGS += \" -link /DEBUG:FULL\"]" "set for a Windows debug build"
rm -f "$CONTROL/option-setenv.out"

case_begin "a repository missing from the selection"
printf 'default\n' >"$CONTROL/repository-list.out"
for update in on off; do
    case_begin "a repository missing from the selection, update $update"
    if [ "$update" = on ]; then switch_script "${run_twice[@]}"; else switch_script "${run_twice[@]}" -w; fi
    check_eq 0 "$r_status" "status ($r_err)"
    check_contains "$(opam_calls)" "[set-repos] [extra] [ombrix-2.1.1] [default]" "the selection set again"
    case "$update:$(opam_calls)" in
        on:*"[update]"* | off:*) ;;
        *) harness_fail "no update" ;;
    esac
    case "$update:$(opam_calls)" in off:*"[update]"*) harness_fail "-w updated" ;; esac
done
printf 'ombrix-2.1.1\ndefault\nextra\n' >"$CONTROL/repository-list.out"

case_begin "an update that leaves some repositories behind is not a failure"
printf 'default\n' >"$CONTROL/repository-list.out"
echo "1 40" >"$CONTROL/update.fail"
switch_script "${run_twice[@]}"
check_eq 0 "$r_status" "status 40 of update ($r_err)"
echo "1 30" >"$CONTROL/update.fail"
switch_script "${run_twice[@]}"
check_eq 30 "$r_status" "status 30 of update"
rm -f "$CONTROL/update.fail"
printf 'ombrix-2.1.1\ndefault\nextra\n' >"$CONTROL/repository-list.out"

case_begin "a switch created elsewhere is never touched through another"
rm -rf "$SCRATCH/absent"
switch_script -p "$ABI" -t "$SCRATCH/absent" -v "$OCAML_HOME" -x
check_eq 107 "$r_status" "status"
check_contains "$r_err" "FATAL: There is no Opam switch at $SCRATCH/absent/_opam to update; it is created only without -x" "message"
check_eq "" "$(opam_calls | grep -v -F '[repository]')" "no opam command for a switch"

case_begin "a switch left without its state is made again"
# What an interrupted creation leaves: the configuration, no state. Its
# removal asks for no confirmation, even without -y.
mkdir -p "$SCRATCH/partial/_opam/.opam-switch"
printf 'opam-version: "2.0"\n' >"$SCRATCH/partial/_opam/.opam-switch/switch-config"
switch_script -p "$ABI" -t "$SCRATCH/partial" -v "$OCAML_HOME"
check_eq 0 "$r_status" "status ($r_err)"
check_contains "$(opam_calls)" "[switch] [--root] [$R] [--switch] [$SCRATCH/partial] [remove] [--yes] [$SCRATCH/partial]" "removed"
check_contains "$(opam_calls)" "[create] [--jobs=" "created again"
[ -e "$SCRATCH/partial/_opam/.opam-switch/switch-state" ] || harness_fail "no switch state after the run"

case_begin "a project whose _opam is a file"
mkdir -p "$SCRATCH/filed"
printf 'mine\n' >"$SCRATCH/filed/_opam"
switch_script -p "$ABI" -t "$SCRATCH/filed" -v "$OCAML_HOME" -y
check_eq 107 "$r_status" "status"
check_contains "$r_err" "FATAL: The opam switch directory $SCRATCH/filed/_opam exists and is not a directory" "message"
check_file_eq "$SCRATCH/filed/_opam" "mine
" "the file"

case_begin "with-velq missing or not executable"
rm -rf "$SCRATCH/wv"
mkdir -p "$SCRATCH/wv"
for state in missing not-executable; do
    case_begin "with-velq $state"
    rm -rf "$WITHVELQ_HOME"
    if [ "$state" = not-executable ]; then
        mkdir -p "$WITHVELQ_HOME/bin"
        echo '#!/bin/sh' >"$WITHVELQ_HOME/bin/with-velq"
    fi
    switch_script -p "$ABI" -t "$SCRATCH/wv" -v "$OCAML_HOME" -y
    if [ "$state" = missing ]; then
        check_eq 1 "$r_status" "status"
        check_contains "$r_err" "FATAL: with-velq was not found" "message"
    else
        check_eq 2 "$r_status" "status"
        check_contains "$r_err" "FATAL: with-velq at $WITHVELQ_HOME/bin/with-velq is not executable" "message"
    fi
    check_missing "$SCRATCH/wv/_opam/.velq/opam-cache/wrap-commands.2.1.1" "no wrap marker"
    check_eq "" "$(opam_calls | grep -F '[wrap-build-commands=')" "no wrap option set"
done
install_withvelq

case_begin "a run killed inside a step does that step again"
K=$SCRATCH/killed
mkdir -p "$K"
rm -f "$LOG"
touch "$CONTROL/option-wrap-install-commands.hang"
setsid "$TEST_SHELL" "$CREATE_OPAM_SWITCH" -r "$R" -o "$STAND_IN_OPAM" -p "$ABI" -t "$K" -v "$OCAML_HOME" -y \
    </dev/null >/dev/null 2>&1 &
killed_pid=$!
for _ in $(seq 1 600); do
    [ -e "$CONTROL/reached" ] && break
    /bin/sleep 0.1
done
check_eq yes "$([ -e "$CONTROL/reached" ] && echo yes)" "the run reached the step"
kill -KILL -- "-$killed_pid" 2>/dev/null
wait "$killed_pid" 2>/dev/null
rm -f "$CONTROL/option-wrap-install-commands.hang" "$CONTROL/reached"
check_missing "$K/_opam/.velq/opam-cache/wrap-commands.2.1.1" "no marker for the killed step"
check_missing "$K/_opam/.velq/opam-cache/pins-set.2.1.1" "nor for later steps"
before=("$K/_opam/.velq/opam-cache/"do_var-velq-abi-2.1.1.*.once)
[ -e "${before[0]}" ] || harness_fail "the step before has its marker"
switch_script -p "$ABI" -t "$K" -v "$OCAML_HOME" -y
check_eq 0 "$r_status" "status of the run after ($r_err)"
again=$(opam_calls)
for option in wrap-build-commands wrap-install-commands wrap-remove-commands; do
    check_contains "$again" "[$option=[\"$WITHVELQ_HOME/bin/with-velq\"]]" "$option set again"
done
case $again in *"[velq-abi="*) harness_fail "a finished step ran again" ;; esac
[ -e "$K/_opam/.velq/opam-cache/wrap-commands.2.1.1" ] || harness_fail "the step's marker"
[ -e "$K/_opam/.velq/opam-cache/pins-set.2.1.1" ] || harness_fail "the pins after it"

finish
