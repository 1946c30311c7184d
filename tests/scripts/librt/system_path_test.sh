#!/usr/bin/env bash
# The reproducible system PATH of the shell library (Unix order, git first,
# a package manager's git shim, developer toolsets under /opt/rh, the
# Windows directories on MSYS2 and Cygwin), the system launcher written
# from it, and the tools found on it.
# velq-test-shells: dash bash
# shellcheck disable=SC2154 # r_status, r_out and r_err are set by the harness's run_capture
. "$VELQ_SOURCE_DIR/tests/scripts/lib/harness.sh"
require_private_mounts "$@"
export LIB=$SCRIPTS_TREE/vendor/librt/unix/crossplatform-functions.sh
unset MSYSTEM

# A PATH on which git is found first in DIR (a recording stand-in).
git_in() {
  mkdir -p "$1"
  printf '#!/bin/sh\nexit 0\n' >"$1/git"
  chmod +x "$1/git"
  printf '%s:/usr/bin:/bin' "$1"
}
show_paths='autodetect_system_path; printf "%s\n" "$VELQ_SYSTEM_PATH"
  autodetect_system_path_with_git_before_usr_bin; printf "%s" "$VELQ_SYSTEM_PATH"'

case_begin unix-order
PATH=$(git_in "$SCRATCH/gitbin") lib "$show_paths"
check_eq "/usr/bin:/bin:$SCRATCH/gitbin
$SCRATCH/gitbin:/usr/bin:/bin" "$r_out" "git after and before the Unix directories"
PATH=/usr/bin:/bin lib "$show_paths"
check_eq "/usr/bin:/bin
/usr/bin:/bin" "$r_out" "git in /usr/bin adds nothing"

case_begin package-manager-shim
mkdir -p "$SCRATCH/scoop/apps/git/current/cmd"
: >"$SCRATCH/scoop/apps/git/current/cmd/git.exe"
PATH=$(git_in "$SCRATCH/scoop/shims") lib 'autodetect_system_path; printf %s "$VELQ_SYSTEM_PATH"'
check_eq "/usr/bin:/bin:$SCRATCH/scoop/apps/git/current/cmd" "$r_out"

case_begin installation-home-first
home=$SCRATCH/velqhome
mkdir -p "$home/bin" "$LOCALAPPDATA/Programs/VelQ"
printf '%s\n' OmbrixOCamlVarsVersion=2 "OmbrixOCamlHome='$home'" "OmbrixOCamlBinaryPaths='$home/bin'" \
  OmbrixOCamlDeploymentId=d OmbrixOCamlVersion=2.1.1 >"$LOCALAPPDATA/Programs/VelQ/velqvars.sh"
PATH=/usr/bin:/bin lib 'autodetect_system_path; printf %s "$VELQ_SYSTEM_PATH"'
check_eq "$home/bin:/usr/bin:/bin" "$r_out"

case_begin powershell
# A machine may have a PowerShell of its own in /usr/bin.
hide_programs pwsh powershell
lib 'if autodetect_system_powershell; then echo found; else echo none; fi; system_powershell -Command x; echo went on'
check_eq "107|none|FATAL: No pwsh or powershell available in the system PATH $home/bin:/usr/bin:/bin" \
  "$r_status|$r_out|$r_err" "none on the system PATH"
printf '#!/bin/sh\necho "pwsh $*"\n' >"$home/bin/pwsh"
chmod +x "$home/bin/pwsh"
lib 'system_powershell -NoProfile "a b" 2>/dev/null; printf %s "$VELQ_SYSTEM_POWERSHELL"'
check_eq "pwsh -NoProfile a b
$home/bin/pwsh" "$r_out" "pwsh in the installation home"
rm -f "$LOCALAPPDATA/Programs/VelQ/velqvars.sh"

case_begin system-tar
printf 'payload\n' >"$SCRATCH/payload.txt"
lib 'cd "$1" && system_tar -cf payload.tar payload.txt && system_tar -tf payload.tar' "$SCRATCH"
check_eq "0|payload.txt" "$r_status|$r_out"

case_begin rsync
# Progress and human-readable sizes only on a terminal and off CI; the
# progress option only when a trial copy accepts it.
mkdir -p "$SCRATCH/rsyncbin" "$SCRATCH/rsyncwork"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"$RSYNC_LOG"\n' >"$SCRATCH/rsyncbin/rsync"
chmod +x "$SCRATCH/rsyncbin/rsync"
export RSYNC_LOG=$SCRATCH/rsync.log
hide_programs rsync
PATH=/usr/bin:/bin lib 'if has_rsync; then echo yes; else echo no; fi'
check_eq no "$r_out" "no rsync"
PATH=$SCRATCH/rsyncbin:$PATH lib 'has_rsync && spawn_rsync -a "from dir/" to/'
check_eq "-a from dir/ to/" "$(cat "$RSYNC_LOG")" "not a terminal"
for ci in false true; do
  rm -f "$RSYNC_LOG"
  CI=$ci PATH=$SCRATCH/rsyncbin:$PATH WORK=$SCRATCH/rsyncwork \
    script -qec "$TEST_SHELL -c '. \"\$LIB\"; spawn_rsync -a x/ y/'" /dev/null >/dev/null
  if [ "$ci" = true ]; then expected="-a x/ y/"; else
    expected="-a --info=progress2 $SCRATCH/rsyncwork/rsync-trial/from/ $SCRATCH/rsyncwork/rsync-trial/to/
--info=progress2 --human-readable -a x/ y/"
  fi
  check_eq "$expected" "$(cat "$RSYNC_LOG")" "a terminal with CI=$ci"
done
check_missing "$SCRATCH/rsyncwork/rsync-trial" "the trial directories are removed"

case_begin system-launcher
PATH=$(git_in "$SCRATCH/gitbin") lib 'create_system_launcher "$1"; printf %s "$VELQ_SYSTEM_PATH"' "$SCRATCH/launch.sh"
syspath=$r_out
check_file_eq "$SCRATCH/launch.sh" "#!$(command -v dash)
set -euf
exec '/usr/bin/env' PATH='$syspath' \"\$@\"
"
check_missing "$SCRATCH/launch.sh.tmp"
run_capture r "$SCRATCH/launch.sh" sh -c 'printf "%s|" "$PATH" "$@"' sh "a b" "'" '$HOME'
check_eq "0|$syspath|a b|'|\$HOME|" "$r_status|$r_out" "runs the command with the system PATH"

case_begin system-launcher-unwritable
lib 'create_system_launcher "$1"; echo went on' "$SCRATCH/missing/launch.sh"
check_eq "" "$r_out" "nothing after the failure"
[ "$r_status" -ne 0 ] || harness_fail "a launcher in a missing directory succeeded"
check_contains "$r_err" "FATAL: Could not write $SCRATCH/missing/launch.sh.tmp"
mkdir -p "$SCRATCH/ro"
printf 'old\n' >"$SCRATCH/ro/launch.sh"
mount --bind "$SCRATCH/ro" "$SCRATCH/ro" && mount -o remount,bind,ro "$SCRATCH/ro"
lib 'create_system_launcher "$1"; echo went on' "$SCRATCH/ro/launch.sh"
[ "$r_status" -ne 0 ] || harness_fail "a launcher in a read-only directory succeeded"
check_eq "" "$r_out" "nothing after the read-only failure"
check_file_eq "$SCRATCH/ro/launch.sh" "old
" "the earlier launcher stays"
umount "$SCRATCH/ro"

case_begin developer-toolsets
# /opt is covered by an empty file system of this namespace alone.
if [ -d /opt ] && mount -t tmpfs velq-test-opt /opt; then
  # toolset directories present, then the expected start of the system PATH
  while read -r present expected; do
    rm -rf /opt/rh && mkdir -p /opt/rh
    for n in ${present//,/ }; do mkdir -p "/opt/rh/devtoolset-$n/root/usr/bin"; done
    PATH=/usr/bin:/bin lib 'autodetect_system_path; printf %s "$VELQ_SYSTEM_PATH"'
    check_eq "$expected" "$r_out" "toolsets $present"
  done <<'ROWS'
9,11,4 /usr/bin:/bin:/opt/rh/devtoolset-11/root/usr/bin
4 /usr/bin:/bin:/opt/rh/devtoolset-4/root/usr/bin
5,20 /usr/bin:/bin
19,18 /usr/bin:/bin:/opt/rh/devtoolset-19/root/usr/bin
ROWS
  rm -rf /opt/rh
  PATH=/usr/bin:/bin lib 'autodetect_system_path; printf %s "$VELQ_SYSTEM_PATH"'
  check_eq /usr/bin:/bin "$r_out" "no /opt/rh"
  umount /opt
else
  harness_fail "cannot cover /opt in the private mount namespace"
fi

case_begin windows-machines
bind_over /usr/bin/cygpath "$STAND_INS/cygpath"
windows=/c/Windows/System32:/c/Windows:/c/Windows/System32/Wbem:/c/Windows/System32/WindowsPowerShell/v1.0:/c/Windows/System32/OpenSSH
: >"$SCRATCH/dll"
bind_over /usr/bin/msys-2.0.dll "$SCRATCH/dll"
MSYSTEM=CLANG64 PATH=$(git_in "$SCRATCH/gitbin") lib "$show_paths"
check_eq "/usr/bin:$SCRATCH/gitbin:/c/Program Files/PowerShell/7:$windows
$SCRATCH/gitbin:/usr/bin:/c/Program Files/PowerShell/7:$windows" "$r_out" "MSYS2"
MSYSTEM=CLANG64 lib 'create_system_launcher "$1"' "$SCRATCH/msys-launch.sh"
check_contains "$(cat "$SCRATCH/msys-launch.sh")" "exec '/usr/bin/env' --unset=PATH --unset=Path PATH='/usr/bin:" "MSYS2 launcher"
bind_over /usr/bin/cygwin1.dll "$SCRATCH/dll"
PATH=/usr/bin:/bin lib 'autodetect_system_path; printf %s "$VELQ_SYSTEM_PATH"'
check_eq "/usr/bin:/bin:/c/Program Files/PowerShell/7:$windows" "$r_out" "Cygwin"

finish
