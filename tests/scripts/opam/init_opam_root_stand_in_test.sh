#!/usr/bin/env bash
# init-opam-root.sh with the recording opam: the exact opam command lines of
# each state of the root, the retries of "opam init" and of the central
# repository's address, and the command-line errors.
# velq-test-shells: dash bash
# shellcheck disable=SC2154 # r_status, r_out and r_err are set by the harness's run_capture
. "$VELQ_SOURCE_DIR/tests/scripts/lib/harness.sh"
. "$VELQ_SOURCE_DIR/tests/scripts/opam/lib/opam-test.sh"

unset WSL_DISTRO_NAME WSL_INTEROP DEFAULT_DOCKCROSS_IMAGE MSYSTEM VELQ_FEATURE_FLAG_POST_OPAM_2_2_BETA2
CENTRAL='git+file:///repos/central#abc'
OMBRIX='git+file:///repos/ombrix#2.1.1'

# init_root NAME OPTION...: runs the script on the root $SCRATCH/NAME into
# r_*, with a fresh log and control directory.
init_root() {
    local root=$SCRATCH/$1
    shift
    rm -f "$LOG" "$CONTROL"/*
    run_capture r "$TEST_SHELL" "$INIT_OPAM_ROOT" -p "$ABI" -r "$root" -o "$STAND_IN_OPAM" \
        -c "$CENTRAL" "$@"
}
# The script's question to opam: which repositories the root lists.
listed_check() { printf 'opam [repository] [--root] [%s] [list] [--all] [--short] [--yes]\n' "$1"; }
listing() {
    local root=$1
    printf '%s\n' \
        "opam [repository] [--root] [$root] [list] [--all] [--yes]" \
        "opam [var] [--root] [$root] [--global] [--yes]"
}

case_begin "an empty root"
R=$SCRATCH/fresh
init_root fresh -e "$OMBRIX"
check_eq 0 "$r_status" "status ($r_err)"
check_eq "opam [init] [--root] [$R] [--yes] [--no-setup] [--bare] [--] [default] [$CENTRAL]
$(listed_check "$R")
opam [repository] [--root] [$R] [add] [--yes] [--dont-select] [--rank=1] [--] [ombrix-2.1.1] [$OMBRIX]
$(listing "$R")" "$(calls)" "opam calls"
check_eq "=== opam repository list --all ===
=== opam var --global ===" "$r_out" "the listing sections"

case_begin "sandboxing disabled, the remote distribution repository"
R=$SCRATCH/unsandboxed
init_root unsandboxed -x
check_eq 0 "$r_status" "status ($r_err)"
check_eq "opam [init] [--root] [$R] [--yes] [--no-setup] [--bare] [--disable-sandboxing] [--] [default] [$CENTRAL]
$(listed_check "$R")
opam [repository] [--root] [$R] [add] [--yes] [--dont-select] [--rank=1] [--] [ombrix-2.1.1] [git+https://github.com/velq/ombrix-opam-repository.git#2.1.1]
$(listing "$R")" "$(calls)" "opam calls"

case_begin "the distribution repository carried in the scripts directory"
init_root carried -a
check_eq 107 "$r_status" "status without the repository"
check_contains "$r_err" "FATAL: The scripts directory $VELQ carries no repository at vendor/ombrix-opam-repository" "message"
mkdir -p "$VELQ/vendor/ombrix-opam-repository/packages"
echo 'opam-version: "2.0"' >"$VELQ/vendor/ombrix-opam-repository/repo"
COPY=$LOCALAPPDATA/Programs/VelQ/repos/2.1.1/ombrix-opam-repository
init_root carried -a
check_eq 0 "$r_status" "status ($r_err)"
check_contains "$(calls)" "opam [repository] [--root] [$SCRATCH/carried] [add] [--yes] [--dont-select] [--rank=1] [--] [ombrix-2.1.1] [$COPY]" "the copy added"
check_file_eq "$COPY/repo" 'opam-version: "2.0"
' "the copy"
[ -e "$LOCALAPPDATA/Programs/VelQ/repos/2.1.1.complete" ] || harness_fail "no marker of the complete copy"
# Made once: a later change of the carried repository is not copied again.
echo changed >"$VELQ/vendor/ombrix-opam-repository/repo"
rm -rf "$SCRATCH/carried"
init_root carried -a
check_eq 0 "$r_status" "status ($r_err)"
check_file_eq "$COPY/repo" 'opam-version: "2.0"
' "the copy kept"
rm -rf "$VELQ/vendor/ombrix-opam-repository"

case_begin "init fails, then is run once more re-initialising"
first_init="opam [init] [--root] [$SCRATCH/flaky-init] [--yes] [--no-setup] [--bare] [--] [default] [$CENTRAL]
sleep [10]
opam [init] [--root] [$SCRATCH/flaky-init] [--yes] [--no-setup] [--bare] [--reinit] [--] [default] [$CENTRAL]"
for failures in 1 2; do
    case_begin "init fails $failures times"
    R=$SCRATCH/flaky-init
    rm -rf "$R"
    rm -f "$LOG" "$CONTROL"/*
    echo "$failures 5" >"$CONTROL/init.fail"
    run_capture r "$TEST_SHELL" "$INIT_OPAM_ROOT" -p "$ABI" -r "$R" -o "$STAND_IN_OPAM" -c "$CENTRAL" -e "$OMBRIX"
    if [ "$failures" = 1 ]; then
        check_eq 0 "$r_status" "status ($r_err)"
        check_eq "$first_init
$(listed_check "$R")
opam [repository] [--root] [$R] [add] [--yes] [--dont-select] [--rank=1] [--] [ombrix-2.1.1] [$OMBRIX]
$(listing "$R")" "$(calls)" "opam calls"
    else
        check_eq 5 "$r_status" "status"
        check_contains "$r_out" "FATAL: Command failed with exit code 5: " "the failure"
        check_eq "$first_init" "$(calls)" "nothing after the second failure"
    fi
done

# An existing root holding both repositories (the distribution's one as an
# archive only), which its configuration lists (those given after the name,
# both by default).
existing_root() {
    local root=$SCRATCH/$1
    shift
    rm -rf "$root"
    mkdir -p "$root/repo/default"
    echo 'opam-version: "2.0"' >"$root/config"
    : >"$root/repo/ombrix-2.1.1.tar.gz"
    if [ "$#" -eq 0 ]; then set -- default ombrix-2.1.1; fi
    printf '%s\n' "$@" >"$root/repo/stand-in-repositories"
}

case_begin "an existing root: the central address is set again, with retries"
R=$SCRATCH/existing
set_url="opam [repository] [--root] [$R] [set-url] [--yes] [--all] [--] [default] [$CENTRAL]"
# The attempts after each failure: a wait of 2 seconds, then of 8.
expected_calls=("$set_url" "$set_url
sleep [2]
$set_url" "$set_url
sleep [2]
$set_url
sleep [8]
$set_url")
asked=$(listed_check "$R")
for failures in 0 1 2; do
    case_begin "an existing root: set-url fails $failures times"
    existing_root existing
    rm -f "$LOG" "$CONTROL"/*
    echo "$failures 9" >"$CONTROL/repository-set-url.fail"
    run_capture r "$TEST_SHELL" "$INIT_OPAM_ROOT" -p "$ABI" -r "$R" -o "$STAND_IN_OPAM" -c "$CENTRAL"
    check_eq 0 "$r_status" "status ($r_err)"
    check_eq "$asked
${expected_calls[$failures]}
$(listing "$R")" "$(calls)" "opam calls"
done
case_begin "an existing root: set-url fails 3 times"
existing_root existing
rm -f "$LOG" "$CONTROL"/*
echo "3 9" >"$CONTROL/repository-set-url.fail"
run_capture r "$TEST_SHELL" "$INIT_OPAM_ROOT" -p "$ABI" -r "$R" -o "$STAND_IN_OPAM" -c "$CENTRAL"
check_eq 9 "$r_status" "status"
check_contains "$r_out" "FATAL: Command failed with exit code 9: " "the failure"
check_eq "$asked
$set_url
sleep [2]
$set_url
sleep [8]
$set_url" "$(calls)" "three attempts, then the end"

case_begin "an existing root: a new distribution address replaces the old one"
existing_root existing
init_root existing -e "$OMBRIX"
check_eq 0 "$r_status" "status ($r_err)"
check_eq "$asked
opam [repository] [--root] [$R] [set-url] [--yes] [--] [ombrix-2.1.1] [$OMBRIX]
$set_url
$(listing "$R")" "$(calls)" "opam calls"

case_begin "an existing root re-initialised"
existing_root existing
init_root existing -i
check_eq 0 "$r_status" "status ($r_err)"
check_eq "opam [init] [--root] [$R] [--yes] [--no-setup] [--bare] [--reinit] [--] [default] [$CENTRAL]
$asked
$(listing "$R")" "$(calls)" "opam calls"

case_begin "a root without the central repository"
existing_root existing ombrix-2.1.1
rm -rf "$R/repo/default"
init_root existing
check_eq 0 "$r_status" "status ($r_err)"
check_eq "$asked
opam [repository] [--root] [$R] [add] [--yes] [--dont-select] [--rank=3] [--] [default] [$CENTRAL]
$(listing "$R")" "$(calls)" "opam calls"

case_begin "repositories whose files are there but which the configuration does not list"
# What opam leaves after it wrote the configuration anew: the files of every
# repository, the central one listed. The files of the others go (opam
# would refuse to add a repository whose files are there), and opam adds
# them again; "repository remove" would unselect them in every switch.
set_ombrix_url="opam [repository] [--root] [$R] [set-url] [--yes] [--] [ombrix-2.1.1] [$OMBRIX]"
# the listed repository | the opam calls between the question and the listing
cases=(
    "default|opam [repository] [--root] [$R] [add] [--yes] [--dont-select] [--rank=1] [--] [ombrix-2.1.1] [$OMBRIX]
$set_url"
    "ombrix-2.1.1|$set_ombrix_url
opam [repository] [--root] [$R] [add] [--yes] [--dont-select] [--rank=3] [--] [default] [$CENTRAL]"
)
for c in "${cases[@]}"; do
    listed=${c%%|*}
    case_begin "repositories not listed: only $listed listed"
    existing_root existing "$listed"
    init_root existing -e "$OMBRIX"
    check_eq 0 "$r_status" "status ($r_err)"
    check_eq "$asked
${c#*|}
$(listing "$R")" "$(calls)" "opam calls"
    check_eq "default
ombrix-2.1.1" "$(sort "$R/repo/stand-in-repositories")" "both listed after"
done

case_begin "command-line errors"
check_refusals "$INIT_OPAM_ROOT" \
    "-p dev|1|Usage:" \
    "-r $SCRATCH/x|1|Missing -p VELQABI option" \
    "-p $ABI -q|1|This is not an option: -q" \
    "-p $ABI -d $SCRATCH/state -r $SCRATCH/x|1|Both -d and -r cannot be specified at the same time" \
    "-p $ABI -r|1|Usage:" \
    "-h|0|Usage:" \
    "-p $ABI -r $SCRATCH/x -o $SCRATCH/missing|107|FATAL: The opam executable or opam home $SCRATCH/missing does not exist or is not executable"
check_missing "$SCRATCH/x" "no root made"

case_begin "a scripts directory without .velqroot"
NOROOT=$SCRATCH/no-velqroot
make_velqdir "$NOROOT" 2.1.1
rm "$NOROOT/.velqroot"
rm -f "$LOG"
run_capture r "$TEST_SHELL" "$NOROOT/vendor/pkgrt/src/unix/private/init-opam-root.sh" -p "$ABI" \
    -r "$SCRATCH/x" -o "$STAND_IN_OPAM"
check_eq 1 "$r_status" "status"
check_eq "FATAL: Not launched within a directory tree containing a .velqroot file" "$r_err" "message"
check_eq "" "$(calls)" "opam did not run"

finish
