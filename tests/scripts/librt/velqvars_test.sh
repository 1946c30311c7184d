#!/usr/bin/env bash
# The installation variables of the shell library (autodetect_velqvars:
# the velqvars.sh file, the environment and the defaults) and the functions
# built on them: the OCaml and opam homes, with-velq's location and the
# exploration of an OCaml home.
# velq-test-shells: dash bash
# shellcheck disable=SC2154 # r_status, r_out and r_err are set by the harness's run_capture
. "$VELQ_SOURCE_DIR/tests/scripts/lib/harness.sh"
require_private_mounts "$@"
export LIB=$SCRIPTS_TREE/vendor/librt/unix/crossplatform-functions.sh
unset MSYSTEM OmbrixOCamlForceDefaults KORVO_NOABI_DIR WITHVELQEXE_BUILDHOST

# What the tests print after autodetect_velqvars: its status and results.
show='if autodetect_velqvars; then s=0; else s=$?; fi
  printf "%s|%s|%s|%s|%s|%s|%s" "$s" "$VELQVERSION" "$VELQHOME_UNIX" "$VELQHOME_BUILDHOST" \
    "$VELQBINPATHS_UNIX" "$VELQBINPATHS_BUILDHOST" "$VELQMSYS2DIR_BUILDHOST"'

parent=$LOCALAPPDATA/Programs/VelQ
native=$LOCALAPPDATA/Programs/VelQNative
mkdir -p "$parent"
vars_file() { printf '%s\n' "$@" >"$parent/velqvars.sh"; }

case_begin defaults-without-file
# The environment's home does not win over the defaults.
OmbrixOCamlHome=/opt/elsewhere OmbrixOCamlVersion=9.9 lib "$show"
check_eq "0|2.1.1|$native|$native|$native/usr/bin:$native/bin|$native/usr/bin;$native/bin|" "$r_out"
check_eq "" "$r_err" "stderr"

case_begin defaults-by-xdg
run_capture r env -u LOCALAPPDATA XDG_DATA_HOME="$SCRATCH/xdg" "$TEST_SHELL" -c ". \"\$LIB\"; $show"
check_eq "0|2.1.1|$SCRATCH/xdg/velq-native|$SCRATCH/xdg/velq-native|$SCRATCH/xdg/velq-native/usr/bin:$SCRATCH/xdg/velq-native/bin|$SCRATCH/xdg/velq-native/usr/bin;$SCRATCH/xdg/velq-native/bin|" "$r_out"
run_capture r env -u LOCALAPPDATA -u XDG_DATA_HOME "$TEST_SHELL" -c '. "$LIB"; set_velqparenthomedir; printf %s "$VELQPARENTHOME_BUILDHOST"'
check_eq "$HOME/.local/share/velq" "$r_out" "parent home under HOME"

case_begin file-and-environment
vars_file "OmbrixOCamlVarsVersion=2" "OmbrixOCamlHome='/opt/velq home'" \
  "OmbrixOCamlBinaryPaths='/opt/velq home/usr/bin;/opt/velq home/bin'" \
  "OmbrixOCamlDeploymentId=v2-abc" "OmbrixOCamlVersion=2.1.0" "OmbrixOCamlMSYS2Dir=/msys64"
lib "$show"
check_eq "0|2.1.0|/opt/velq home|/opt/velq home|/opt/velq home/usr/bin:/opt/velq home/bin|/opt/velq home/usr/bin;/opt/velq home/bin|" "$r_out" "from the file"
# Environment values that are not empty win over the file's.
OmbrixOCamlHome=/env/home OmbrixOCamlVersion='' OmbrixOCamlBinaryPaths='/env/a;;/env/b' lib "$show"
check_eq "0|2.1.0|/env/home|/env/home|/env/a:/env/b|/env/a;/env/b|" "$r_out" "environment wins"
# What the file assigned does not stay behind in the caller's variables.
OmbrixOCamlVersion=4.0 lib 'autodetect_velqvars
  printf "%s|%s" "${OmbrixOCamlDeploymentId-unset}" "$OmbrixOCamlVersion"'
check_eq "unset|4.0" "$r_out" "variables restored"
OmbrixOCamlForceDefaults=1 lib "$show"
check_eq "0|2.1.1|$native|" "$(cut -d'|' -f1-3 <<<"$r_out")|" "forced defaults"

case_begin file-missing-a-value
vars_file "OmbrixOCamlVarsVersion=2" "OmbrixOCamlHome=/opt/v" "OmbrixOCamlVersion=2.1.1" \
  "OmbrixOCamlDeploymentId=x"
lib "$show"
check_eq "1||||||" "$r_out" "no program directories"
OmbrixOCamlBinaryPaths=/opt/v/bin lib "$show"
check_eq 0 "${r_out%%|*}" "given by the environment"

case_begin bad-files
# contents, then the expected message; each ends the script with 107.
while IFS='|' read -r content message; do
  vars_file "$content" "OmbrixOCamlHome=/h" "OmbrixOCamlBinaryPaths=/h/bin" \
    "OmbrixOCamlDeploymentId=d" "OmbrixOCamlVersion=2.1.1"
  lib 'autodetect_velqvars; echo went on'
  check_eq "107" "$r_status" "status for [$content]"
  check_eq "" "$r_out" "nothing after the failure for [$content]"
  check_eq "$message" "$r_err" "message for [$content]"
done <<ROWS
OmbrixOCamlVarsVersion=3|FATAL: Only able to read VelQ variables version '1' and '2'. Instead VelQ variables for 2.1.1 were on version '3'
OmbrixOCamlVarsVersion=abc|FATAL: Only able to read VelQ variables version '1' and '2'. Instead VelQ variables for 2.1.1 were on version 'abc'
OmbrixOCamlVarsVersion=(2|FATAL: The VelQ variables file $parent/velqvars.sh is not a valid shell script
ROWS
rm -f "$parent/velqvars.sh"

case_begin ocaml-and-opam-home
home=$SCRATCH/inst
mkdir -p "$home/bin" "$home/usr/bin"
printf '#!/bin/sh\n' >"$home/bin/ocaml"
printf '#!/bin/sh\n' >"$home/usr/bin/opam.exe"
chmod +x "$home/bin/ocaml" "$home/usr/bin/opam.exe"
vars_file "OmbrixOCamlVarsVersion=2" "OmbrixOCamlHome='$home'" "OmbrixOCamlBinaryPaths='$home/bin'" \
  "OmbrixOCamlDeploymentId=d" "OmbrixOCamlVersion=2.1.1"
lib 'autodetect_ocaml_and_opam_home; printf "%s|%s" "$OCAMLHOME" "$OPAMHOME"'
check_eq "$home|$home" "$r_out" "both present"
chmod -x "$home/bin/ocaml"
lib 'autodetect_ocaml_and_opam_home; printf "%s|%s" "$OCAMLHOME" "$OPAMHOME"'
check_eq "|$home" "$r_out" "ocaml not executable"

case_begin withvelqexe
# KORVO_NOABI_DIR (- for unset), then status and the two results.
korvo=$SCRATCH/korvo
mkdir -p "$korvo/velqexe/bin"
printf '#!/bin/sh\n' >"$korvo/velqexe/bin/with-velq"
chmod +x "$korvo/velqexe/bin/with-velq"
KORVO_NOABI_DIR=$korvo lib 'autodetect_withvelqexe; printf "%s|%s" "$WITHVELQEXE_BUILDHOST" "$WITHVELQEXE_DOS83_OR_BUILDHOST"'
check_eq "0 $korvo/velqexe/bin/with-velq|$korvo/velqexe/bin/with-velq" "$r_status $r_out" "from KORVO_NOABI_DIR"
status='if autodetect_withvelqexe; then echo 0; else echo $?; fi; printf %s "${WITHVELQEXE_BUILDHOST:-}"'
lib "$status"
check_eq "2
$home/bin/with-velq" "$r_out" "installation home without with-velq"
cp "$korvo/velqexe/bin/with-velq" "$home/bin/with-velq"
lib "$status"
check_eq "0
$home/bin/with-velq" "$r_out" "installation home"
vars_file "OmbrixOCamlVarsVersion=2" "OmbrixOCamlHome='$home'"
lib "$status"
check_eq "1" "$r_out" "no installation variables"
rm -f "$parent/velqvars.sh"

case_begin explore-ocamlhome
oh=$SCRATCH/ocamlhome
mkdir -p "$oh/usr/bin"
printf '#!/bin/sh\n' >"$oh/usr/bin/ocaml.exe"
chmod +x "$oh/usr/bin/ocaml.exe"
lib 'validate_and_explore_ocamlhome "$1"
  printf "%s|%s|%s|%s" "$VELQ_OCAMLHOME_BINDIR_UNIX" "$VELQ_OCAMLHOME_UNIX" "$VELQ_OCAMLHOME_ABSBINDIR_UNIX" "$VELQ_OCAMLHOME_ABSBINDIR_BUILDHOST"' "$oh"
check_eq "usr/bin|$oh|$oh/usr/bin|$oh/usr/bin" "$r_out" "usr/bin"
mkdir -p "$oh/bin" && printf '#!/bin/sh\n' >"$oh/bin/ocaml" && chmod +x "$oh/bin/ocaml"
lib 'validate_and_explore_ocamlhome "$1"; printf %s "$VELQ_OCAMLHOME_BINDIR_UNIX"' "$oh"
check_eq "bin" "$r_out" "bin first"
lib 'validate_and_explore_ocamlhome "$1"; echo went on' "$SCRATCH/nothing"
check_eq "107|FATAL: The OCAMLHOME='$SCRATCH/nothing' does not have a bin/ocaml, usr/bin/ocaml, bin/ocaml.exe or usr/bin/ocaml.exe|" \
  "$r_status|$r_err|$r_out" "no ocaml"

# On an MSYS2 machine the paths come in two forms, and the MSYS2 directory
# is required.
case_begin msys2
: >"$SCRATCH/msys-2.0.dll"
bind_over /usr/bin/msys-2.0.dll "$SCRATCH/msys-2.0.dll"
bind_over /usr/bin/cygpath "$STAND_INS/cygpath"
export MSYSTEM=MSYS
win() { "$STAND_INS/cygpath" -aw "$1"; }
export LOCALAPPDATA
LOCALAPPDATA=$(win "$SCRATCH/localappdata")
native_win="$LOCALAPPDATA\\Programs\\VelQNative"
OmbrixOCamlHome=/opt/elsewhere lib "$show"
check_eq "1" "${r_out%%|*}" "no MSYS2 directory"
OmbrixOCamlMSYS2Dir=/c/msys64 lib "$show"
check_eq "0|2.1.1|$native|$native_win|$native/usr/bin:$native/bin|$native_win\\usr\\bin;$native_win\\bin|C:\\msys64" \
  "$r_out" "MSYS2 directory from the environment"
mkdir -p "$korvo/velqexe/bin" && cp "$korvo/velqexe/bin/with-velq" "$korvo/velqexe/bin/with-velq.exe"
KORVO_NOABI_DIR=$korvo lib 'autodetect_withvelqexe; printf %s "$WITHVELQEXE_BUILDHOST"'
check_eq "$(win "$korvo")\\velqexe\\bin\\with-velq.exe" "$r_out" "with-velq.exe in Windows form"

finish
