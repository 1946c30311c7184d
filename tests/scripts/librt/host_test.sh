#!/usr/bin/env bash
# The shell library's machine and ABI functions: the build host ABI from
# uname, the MSYS2, Cygwin and macOS machine tests, the ABI classes, CMake
# truth values and the processor count.
# velq-test-shells: dash bash
# shellcheck disable=SC2154 # r_status, r_out and r_err are set by the harness's run_capture
. "$VELQ_SOURCE_DIR/tests/scripts/lib/harness.sh"
require_private_mounts "$@"
export LIB=$SCRIPTS_TREE/vendor/librt/unix/crossplatform-functions.sh

# The machine is what the fixed paths say: MSYS2's DLL is there throughout
# (MSYSTEM decides whether this is an MSYS2 machine), and /usr/bin/uname
# answers UNAME_STAND_IN_S and UNAME_STAND_IN_M.
: >"$SCRATCH/msys-2.0.dll"
bind_over /usr/bin/msys-2.0.dll "$SCRATCH/msys-2.0.dll"
bind_over /usr/bin/uname "$STAND_INS/uname"
export UNAME_STAND_IN_S=Linux UNAME_STAND_IN_M=x86_64
unset MSYSTEM

case_begin buildhost-arch
# uname -s, uname -m, MSYSTEM (- for none), the ABI or "refused".
while read -r sys machine msystem expected; do
  if [ "$msystem" = - ]; then msystem=; fi
  UNAME_STAND_IN_S=$sys UNAME_STAND_IN_M=$machine MSYSTEM=$msystem \
    lib 'autodetect_buildhost_arch; printf %s "$BUILDHOST_ARCH"'
  if [ "$expected" = refused ]; then
    check_eq 1 "$r_status" "$sys-$machine status"
    check_eq "FATAL: Unsupported build machine type obtained from 'uname -s' and 'uname -m': $sys and $machine" \
      "$r_err" "$sys-$machine message"
  else
    check_eq "0 $expected" "$r_status $r_out" "$sys-$machine"
  fi
done <<'ROWS'
Linux armv7l - linux_arm32v7
Linux armv6l - linux_arm32v6
Linux arm - linux_arm32v6
Linux aarch64 - linux_arm64
Linux arm64 - linux_arm64
Linux armv8l - linux_arm64
Linux i386 - linux_x86
Linux i686 - linux_x86
Linux x86_64 - linux_x86_64
Darwin arm64 - darwin_arm64
Darwin x86_64 - darwin_x86_64
MSYS_NT-10.0-19045 i686 MSYS windows_x86
MINGW64_NT-10.0-19045 x86_64 MINGW64 windows_x86_64
CLANGARM64_NT-10.0 x86_64 CLANGARM64 windows_x86_64
MINGW64_NT-10.0-19045 x86_64 - refused
MSYS_NT-10.0-19045 aarch64 MSYS refused
SunOS sun4u - refused
Linux riscv64 - refused
ROWS

case_begin machines
# MSYSTEM, uname -s, then the answers of is_msys2_msys_build_machine,
# is_unixy_windows_build_machine and is_macos_build_machine.
while read -r msystem sys expected; do
  if [ "$msystem" = - ]; then msystem=; fi
  UNAME_STAND_IN_S=$sys MSYSTEM=$msystem lib '
    for f in is_msys2_msys_build_machine is_unixy_windows_build_machine is_macos_build_machine; do
      if "$f"; then printf y; else printf n; fi
    done'
  check_eq "$expected" "$r_out" "MSYSTEM=$msystem uname=$sys"
done <<'ROWS'
MSYS Linux yyn
UCRT64 Linux yyn
CLANG32 Linux yyn
- Linux nnn
MSYS2 Linux nnn
- Darwin nny
ROWS

case_begin abi-classes
# ABI, MSYSTEM, uname -s: windows, linux-based, darwin-based answers.
while read -r abi msystem sys expected; do
  if [ "$msystem" = - ]; then msystem=; fi
  UNAME_STAND_IN_S=$sys MSYSTEM=$msystem VELQSYS_UNAME=/usr/bin/uname lib '
    for f in is_arg_windows_platform is_arg_linux_based_platform is_arg_darwin_based_platform; do
      if "$f" "$1"; then printf y; else printf n; fi
    done' "$abi"
  check_eq "$expected" "$r_out" "$abi on $sys/$msystem"
done <<'ROWS'
windows_x86 - Linux ynn
windows_arm64 - Linux ynn
linux_arm32v7 - Linux nyn
android_arm64v8a - Linux nyn
darwin_arm64 - Linux nny
dev MSYS MSYS_NT-10.0 ynn
dev - Linux nyn
dev - Darwin nny
windows - Linux nnn
ROWS

case_begin cmake-flags
# value (<empty> for ""), then the answers of on, off, notfound.
while read -r value expected; do
  if [ "$value" = '<empty>' ]; then value=; fi
  lib 'for f in cmake_flag_on cmake_flag_off cmake_flag_notfound; do
         if "$f" "$1"; then printf y; else printf n; fi
       done' "$value"
  check_eq "$expected" "$r_out" "cmake flag [$value]"
done <<'ROWS'
1 ynn
ON ynn
On ynn
on ynn
YES ynn
Yes ynn
yes ynn
TRUE ynn
True ynn
true ynn
Y ynn
y ynn
2 ynn
9lives ynn
0 nyn
OFF nyn
oN nyn
<empty> nyn
NO nyn
anything nyn
X-NOTFOUND nyy
NOTFOUND nyn
1-NOTFOUND nyy
ROWS

case_begin cpus
# NUMCPUS, NUMBER_OF_PROCESSORS (- for unset), expected NUMCPUS, and whether
# a warning tells that NUMCPUS was not taken.
online=$(getconf _NPROCESSORS_ONLN)
while IFS='|' read -r numcpus nop expected warned; do
  env_args=()
  if [ "$numcpus" != - ]; then env_args+=("NUMCPUS=$numcpus"); fi
  if [ "$nop" != - ]; then env_args+=("NUMBER_OF_PROCESSORS=$nop"); fi
  if [ "$expected" = online ]; then expected=$online; fi
  run_capture r env -u NUMCPUS -u NUMBER_OF_PROCESSORS "${env_args[@]}" "$TEST_SHELL" -c \
    'set -euf; . "$LIB"; autodetect_cpus; sh -c "printf %s \"\$NUMCPUS\""'
  check_eq "0 $expected" "$r_status $r_out" "NUMCPUS=$numcpus NUMBER_OF_PROCESSORS=$nop"
  if [ "$warned" = yes ]; then
    check_eq "WARNING: NUMCPUS='$numcpus' is not a whole number of at most 9 digits; using the $expected CPUs detected instead" \
      "$r_err" "the warning for NUMCPUS=$numcpus"
  else
    check_eq "" "$r_err" "no warning for NUMCPUS=$numcpus"
  fi
done <<'ROWS'
4|-|4|no
4|6|4|no
08|-|8|no
0|6|6|no
-|3|3|no
-|012|12|no
-|-|online|no
abc|-|online|yes
 4|-|online|yes
4 |6|6|yes
99999999999999999999|-|online|yes
99999999999999999999|5|5|yes
-99999999999|-|online|yes
000000000123|-|123|no
-|99999999999999999999|online|no
-|x|online|no
-2|-|1|no
0|0|1|no
ROWS

case_begin numcpus-without-getconf
# Neither NUMBER_OF_PROCESSORS nor getconf: nproc, else 1.
mkdir -p "$SCRATCH/bin-nproc" "$SCRATCH/bin-none"
printf '#!/bin/sh\necho 5\n' >"$SCRATCH/bin-nproc/nproc"
chmod +x "$SCRATCH/bin-nproc/nproc"
for dir_expected in "bin-nproc 5" "bin-none 1"; do
  read -r -a parts <<<"$dir_expected"; set -- "${parts[@]}"
  shell=$(command -v "$TEST_SHELL")
  run_capture r env -u NUMCPUS -u NUMBER_OF_PROCESSORS PATH="$SCRATCH/$1" "$shell" -c \
    '. "$LIB"; autodetect_cpus; printf %s "$NUMCPUS"'
  check_eq "$2" "$r_out" "$1"
done

case_begin msys2-path-conversion
# disambiguate_filesystem_paths only on MSYS2.
MSYSTEM=MSYS lib 'disambiguate_filesystem_paths; printf %s "${MSYS2_ARG_CONV_EXCL-unset}"'
check_eq '*' "$r_out" "on MSYS2"
lib 'disambiguate_filesystem_paths; printf %s "${MSYS2_ARG_CONV_EXCL-unset}"'
check_eq unset "$r_out" "elsewhere"

finish
