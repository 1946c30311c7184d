#!/usr/bin/env bash
# init-opam-root.sh on an MSYS2 machine (its DLL, MSYSTEM and the cygpath
# stand-in at their fixed places, in a private mount namespace), with the
# recording opam: the download command, the MSYS2 variables of the root and
# the system package manager, in Windows forms.
# velq-test-shells: dash bash
# shellcheck disable=SC2154 # r_status, r_out and r_err are set by the harness's run_capture
. "$VELQ_SOURCE_DIR/tests/scripts/lib/harness.sh"
require_private_mounts "$@"
. "$VELQ_SOURCE_DIR/tests/scripts/opam/lib/opam-test.sh"

: >"$SCRATCH/msys-2.0.dll"
bind_over /usr/bin/msys-2.0.dll "$SCRATCH/msys-2.0.dll"
bind_over /usr/bin/cygpath "$STAND_INS/cygpath"
unset VELQ_FEATURE_FLAG_POST_OPAM_2_2_BETA2
export MSYSTEM=CLANG64 MSYSTEM_PREFIX=/clang64 MSYSTEM_CARCH=x86_64 MSYSTEM_CHOST=x86_64-w64-mingw32
export MINGW_CHOST=x86_64-w64-mingw32 MINGW_PREFIX=/clang64 MINGW_PACKAGE_PREFIX=mingw-w64-clang-x86_64
export OmbrixOCamlMSYS2Dir='C:\msys64'
CENTRAL='git+https://example.invalid/opam-repository.git#abc'

R=$SCRATCH/root
RW=$(/usr/bin/cygpath -aw "$R")
# A root with both repositories, so that no "opam init" makes files at the
# Windows-form path on this machine.
existing_root() {
    rm -rf "$R"
    mkdir -p "$R/repo/default" "$R/repo/ombrix-2.1.1"
    printf 'opam-version: "2.0"\n%s' "$1" >"$R/config"
}
# What the root's configuration lists.
listed() { printf 'default\nombrix-2.1.1\n' >"$CONTROL/repository-list.out"; }
run_root() {
    rm -f "$LOG" "$CONTROL"/*
    listed
    run_capture r "$TEST_SHELL" "$INIT_OPAM_ROOT" -p windows_x86_64 -r "$R" -o "$STAND_IN_OPAM" -c "$CENTRAL"
}
opam_calls() { calls | grep '^opam' || true; }

msys2_variables="opam [var] [--root] [$RW] [--global] [os-distribution=msys2] [--yes]
opam [var] [--root] [$RW] [--global] [msystem=CLANG64] [--yes]
opam [var] [--root] [$RW] [--global] [msystem-prefix=/clang64] [--yes]
opam [var] [--root] [$RW] [--global] [msystem-carch=x86_64] [--yes]
opam [var] [--root] [$RW] [--global] [msystem-chost=x86_64-w64-mingw32] [--yes]
opam [var] [--root] [$RW] [--global] [mingw-chost=x86_64-w64-mingw32] [--yes]
opam [var] [--root] [$RW] [--global] [mingw-prefix=/clang64] [--yes]
opam [var] [--root] [$RW] [--global] [mingw-package-prefix=mingw-w64-clang-x86_64] [--yes]
opam [var] [--root] [$RW] [--global] [msys2-nativedir=C:\\msys64] [--yes]
opam [option] [--root] [$RW] [--yes] [--global] [depext=false]"
pacman='C:\\msys64\\usr\\bin\\pacman.exe'
listed_check="opam [repository] [--root] [$RW] [list] [--all] [--short] [--yes]"
listing="opam [repository] [--root] [$RW] [list] [--all] [--yes]
opam [var] [--root] [$RW] [--global] [--yes]"

case_begin "no download command yet"
existing_root ''
run_root
check_eq 0 "$r_status" "status ($r_err)"
check_eq "opam [option] [--root] [$RW] [--yes] [--global] [download-command=wget]
$listed_check
opam [repository] [--root] [$RW] [set-url] [--yes] [--all] [--] [default] [$CENTRAL]
$msys2_variables
opam [option] [--root] [$RW] [--yes] [--global] [sys-pkg-manager-cmd+=[\"msys2\" \"$pacman\"]]
$listing" "$(opam_calls)" "opam calls"

case_begin "wget already the download command; the package manager option refused"
existing_root 'download-command: wget
'
rm -f "$LOG" "$CONTROL"/*
listed
echo "1 2" >"$CONTROL/option-sys-pkg-manager-cmd.fail"
run_capture r "$TEST_SHELL" "$INIT_OPAM_ROOT" -p windows_x86_64 -r "$R" -o "$STAND_IN_OPAM" -c "$CENTRAL"
check_eq 0 "$r_status" "status ($r_err)"
check_eq "$listed_check
opam [repository] [--root] [$RW] [set-url] [--yes] [--all] [--] [default] [$CENTRAL]
$msys2_variables
opam [option] [--root] [$RW] [--yes] [--global] [sys-pkg-manager-cmd+=[\"msys2\" \"$pacman\"]]
opam [var] [--root] [$RW] [--global] [sys-pkg-manager-cmd-msys2=$pacman] [--yes]
$listing" "$(opam_calls)" "opam calls"

finish
