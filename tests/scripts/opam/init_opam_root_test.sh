#!/usr/bin/env bash
# init-opam-root.sh against Debian's opam and local repositories: a new
# root, a second run, a root that lost its configuration or its
# repositories' configuration, re-initialisation and a state directory's
# root.
# velq-test-shells: dash bash
# velq-test-labels: opam-real
# velq-test-timeout: 900
# shellcheck disable=SC2154 # r_status, r_out and r_err are set by the harness's run_capture
. "$VELQ_SOURCE_DIR/tests/scripts/lib/harness.sh"
. "$VELQ_SOURCE_DIR/tests/scripts/opam/lib/opam-test.sh"
require_real_opam
make_repositories 2.1.1
CENTRAL="git+file://$REPOS/default#main"
OMBRIX="git+file://$REPOS/ombrix#2.1.1"
R=$SCRATCH/root

# What opam itself says about the root's repositories, with the real opam
# and nothing of the test's environment.
repositories() { OPAMROOT='' "$REAL_OPAM" repository list --all --root "$1" 2>/dev/null; }

case_begin "an empty root"
run_capture r "$TEST_SHELL" "$INIT_OPAM_ROOT" -p "$ABI" -r "$R" -o "$REAL_OPAM" -v "$OCAML_HOME" \
    -c "$CENTRAL" -e "$OMBRIX"
check_eq 0 "$r_status" "status ($r_err)"
check_contains "$r_err" "-- init --yes --no-setup --bare -- default $CENTRAL" "opam init of a bare root"
check_contains "$r_out" "=== opam repository list --all ===" "first listing"
check_contains "$r_out" "=== opam var --global ===" "second listing"
check_contains "$r_out" "sys-ocaml-version" "the global variables"
listed=$(repositories "$R")
check_contains "$listed" "ombrix-2.1.1 $OMBRIX" "the distribution repository"
check_contains "$listed" "default      $CENTRAL <default>" "the central repository"
# opam 2.1 keeps a repository as an archive.
[ -e "$R/repo/ombrix-2.1.1" ] || [ -e "$R/repo/ombrix-2.1.1.tar.gz" ] ||
    harness_fail "neither repo/ombrix-2.1.1 nor its archive in the root"

case_begin "a second run adds nothing and sets the central address again"
config_before=$(cat "$R/config")
run_capture r "$TEST_SHELL" "$INIT_OPAM_ROOT" -p "$ABI" -r "$R" -o "$REAL_OPAM" -v "$OCAML_HOME" \
    -c "$CENTRAL" -e "$OMBRIX"
check_eq 0 "$r_status" "status ($r_err)"
check_contains "$r_err" "-- repository set-url --yes --all -- default $CENTRAL" "the central address"
case $r_err in *" init "* | *"repository add"*) harness_fail "a second run initialised or added: $r_err" ;; esac
check_eq "$listed" "$(repositories "$R")" "the repositories"
check_eq "$config_before" "$(cat "$R/config")" "the configuration"

case_begin "a root that lost its configuration gets its repositories back"
# opam rewrites the configuration in place: an interrupt at that moment
# leaves the root without it, and the repositories' files still there.
L=$SCRATCH/lost
cp -a "$R" "$L"
rm "$L/config"
run_capture r "$TEST_SHELL" "$INIT_OPAM_ROOT" -p "$ABI" -r "$L" -o "$REAL_OPAM" -v "$OCAML_HOME" \
    -c "$CENTRAL" -e "$OMBRIX"
check_eq 0 "$r_status" "status ($r_err)"
check_eq "$listed" "$(repositories "$L")" "the repositories"
rm -rf "$L"

case_begin "a root that lost its repositories' configuration keeps what selects them"
# repo/repos-config holds the repositories' addresses; which of them a
# switch, and a switch made later, selects is kept elsewhere (the switch's
# configuration, the root's), and must not be lost with it.
L=$SCRATCH/lost-repos
cp -a "$R" "$L"
OPAMROOT='' "$REAL_OPAM" switch create --root "$L" --empty --repos=ombrix-2.1.1,default playground >/dev/null 2>&1 ||
    harness_fail "the switch could not be made"
selected=$(repositories "$L")
check_contains "$selected" "ombrix-2.1.1 $OMBRIX playground(1/2)" "the switch's selection before"
rm "$L/repo/repos-config"
run_capture r "$TEST_SHELL" "$INIT_OPAM_ROOT" -p "$ABI" -r "$L" -o "$REAL_OPAM" -v "$OCAML_HOME" \
    -c "$CENTRAL" -e "$OMBRIX"
check_eq 0 "$r_status" "status ($r_err)"
check_eq "$selected" "$(repositories "$L")" "the repositories, the switch's selection and the default one"
for package in conf-withvelq ocaml; do
    actions=$(OPAMROOT='' OPAMSWITCH='' "$REAL_OPAM" install --show-actions --root "$L" --switch playground "$package" 2>&1)
    check_contains "$actions" "install $package" "the switch sees $package"
done
rm -rf "$L"

case_begin "-i re-initialises"
run_capture r "$TEST_SHELL" "$INIT_OPAM_ROOT" -p "$ABI" -r "$R" -o "$REAL_OPAM" -c "$CENTRAL" -i
check_eq 0 "$r_status" "status ($r_err)"
check_contains "$r_err" "-- init --yes --no-setup --bare --reinit -- default $CENTRAL" "opam init --reinit"
check_eq "$listed" "$(repositories "$R")" "the repositories"

# An address that begins with "-" is refused before opam runs: opam would
# read it as one of its options ("--help" printed opam's manual and ended
# the command as if it had done its work), and after "--" as a path from
# the current directory, which is not what the caller named either. Each
# address, on a new root (init, add) and on an existing one (set-url).
# Where opam did run, it could lock the current directory.
mkdir -p "$SCRATCH/cwd"
cd "$SCRATCH/cwd" || exit 2
# option | root | the repository named in the refusal
while IFS='|' read -r option root what; do
    case_begin "an address that begins with -: $option --help, $root root"
    case $root in new) root=$SCRATCH/dash$option ;; existing) root=$R ;; esac
    case $option in
        -c) set -- -c --help -e "$OMBRIX" ;;
        -e) set -- -c "$CENTRAL" -e --help ;;
    esac
    run_capture r "$TEST_SHELL" "$INIT_OPAM_ROOT" -p "$ABI" -r "$root" -o "$REAL_OPAM" "$@"
    case $r_out$r_err in *"Opam Manual"*) harness_fail "opam showed its manual" ;; esac
    check_eq 1 "$r_status" "status"
    check_contains "$r_err" "FATAL: The $what repository ($option --help) has an address that begins with -, which opam would read as an option" "message"
    check_contains "$r_err" "Usage:" "the usage"
    if [ "$root" = "$R" ]; then
        check_eq "$listed" "$(repositories "$R")" "the repositories"
    else
        check_missing "$root" "no root made"
    fi
done <<'TABLE'
-e|new|distribution
-c|new|central
-e|existing|distribution
-c|existing|central
TABLE
cd - >/dev/null || exit 2

# opam 2.1.2 ends "repository set-url" with 0 when the repository cannot be
# fetched from the new address (it says "[ERROR] Could not update
# repository"), and leaves the repository without its files. The central
# address is tried three times (the recording sleep on PATH does not wait),
# the distribution's once.
UNREACHABLE='git+file:///nonexistent/x#main'
# option | the repository | the attempts | the waits between them
while IFS='|' read -r option repository attempts waits; do
    case_begin "an address that cannot be fetched: $option on an existing root"
    U=$SCRATCH/unreachable
    cp -a "$R" "$U"
    case $option in
        -c) set -- -c "$UNREACHABLE" ;;
        -e) set -- -c "$CENTRAL" -e "$UNREACHABLE" ;;
    esac
    rm -f "$LOG"
    run_capture r "$TEST_SHELL" "$INIT_OPAM_ROOT" -p "$ABI" -r "$U" -o "$REAL_OPAM" "$@"
    check_eq 40 "$r_status" "status ($r_err)"
    check_contains "$r_err" "FATAL: opam could not fetch the repository $repository from $UNREACHABLE" "message"
    check_eq "$attempts" "$(grep -c -- "-- repository set-url .*-- $repository $UNREACHABLE\$" <<<"$r_err")" "the attempts"
    check_eq "$waits" "$(logged sleep | tr '\n' ' ')" "the waits"
    case $r_out in *"=== opam repository list --all ==="*) harness_fail "the script went on after the failure" ;; esac
    rm -rf "$U"
done <<'TABLE'
-c|default|3|sleep [2] sleep [8] 
-e|ombrix-2.1.1|1|
TABLE

case_begin "a state directory's root evaluates the given OCaml"
STATE=$SCRATCH/state
run_capture r "$TEST_SHELL" "$INIT_OPAM_ROOT" -p "$ABI" -d "$STATE" -o "$REAL_OPAM" -v "$OCAML_HOME" \
    -c "$CENTRAL" -e "$OMBRIX" -x
check_eq 0 "$r_status" "status ($r_err)"
config=$(cat "$STATE/opam/config")
check_contains "$config" "[\"$OCAML_HOME/bin/ocamlc\" \"-vnum\"]" "the version evaluation"
check_contains "$config" "\"'$OCAML_HOME/bin/ocamlc' -config 2>/dev/null" "the configuration evaluations"
case $config in *'"ocamlc'*) harness_fail "an evaluation still runs the ocamlc of PATH: $config" ;; esac
case $config in *sandbox.sh*) harness_fail "-x left the sandbox on" ;; esac
check_eq "$OCAML_VERSION" "$(OPAMROOT='' "$REAL_OPAM" var --global sys-ocaml-version --root "$STATE/opam" 2>/dev/null)" \
    "what opam finds"

case_begin "a root that is a file"
# opam 2.1.2 itself would delete the file and make a root there.
printf 'not a directory\n' >"$SCRATCH/root-file"
run_capture r "$TEST_SHELL" "$INIT_OPAM_ROOT" -p "$ABI" -r "$SCRATCH/root-file" -o "$REAL_OPAM" -c "$CENTRAL" -e "$OMBRIX"
check_eq 107 "$r_status" "status"
check_eq "FATAL: The opam root $SCRATCH/root-file exists and is not a directory" "$r_err" "message"
check_file_eq "$SCRATCH/root-file" "not a directory
" "the file"

case_begin "a corrupt configuration"
mkdir -p "$SCRATCH/corrupt"
printf 'opam-version: "2.0"\nrepositories: [[[ "default"\n' >"$SCRATCH/corrupt/config"
run_capture r "$TEST_SHELL" "$INIT_OPAM_ROOT" -p "$ABI" -r "$SCRATCH/corrupt" -o "$REAL_OPAM" -c "$CENTRAL" -e "$OMBRIX"
check_eq 1 "$([ "$r_status" -ne 0 ] && echo 1)" "a failure ($r_status)"
check_contains "$r_out" "FATAL: Command failed with exit code $r_status: " "the failing command named"
check_file_eq "$SCRATCH/corrupt/config" 'opam-version: "2.0"
repositories: [[[ "default"
' "the configuration"
check_missing "$SCRATCH/corrupt/repo/ombrix-2.1.1.tar.gz" "no repository added"

case_begin "nothing else touched"
check_eq "" "$(ls -A "$HOME")" "the home directory"
check_eq "" "$(ls -A "$TMPDIR")" "the temporary directory"

finish
