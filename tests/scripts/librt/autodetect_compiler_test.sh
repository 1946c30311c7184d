#!/usr/bin/env bash
# autodetect_compiler on this (Linux) machine: the checks of the
# VELQ_COMPILE_* settings, the system, Darwin and CMake descriptions, the
# three output forms (the S-expression read back by the launcher's reader, the launcher script
# run for real, the msvs-detect script), post-transform files, tracing, and
# bad input that must leave no partial output.
# velq-test-shells: dash bash
# shellcheck disable=SC2154 # r_status, r_out and r_err are set by the harness's run_capture
. "$VELQ_SOURCE_DIR/tests/scripts/lib/harness.sh"
require_private_mounts "$@"
export LIB=$SCRIPTS_TREE/vendor/librt/unix/crossplatform-functions.sh
: "${READ_PAIR_LIST:?run the drivers through CTest}"
unset MSYSTEM WORK VELQ_TARGET_ABI VELQ_PREFER_CROSS_OVER_NATIVE VELQ_COMPILE_DARWIN_OSX_DEPLOYMENT_TARGET
for v in $(compgen -v VELQ_COMPILE_); do unset "$v"; done

pairs() { "$READ_PAIR_LIST" "$1"; }
cd "$SCRATCH" || exit 2
gcc=$(command -v gcc) gxx=$(command -v g++) as=$(command -v as) ld=$(command -v ld)

case_begin spec-checks
# The VELQ_COMPILE_* assignments (space-separated), the status, the message
# and the output left: none when refused before the output was pre-written.
spec_vs='VELQ_COMPILE_VS_DIR=/vs VELQ_COMPILE_VS_VCVARSVER=14.29 VELQ_COMPILE_VS_WINSDKVER=10.0.18362.0 VELQ_COMPILE_VS_MSVSPREFERENCE=VS16.11'
spec_cm='VELQ_COMPILE_CM_CONFIG=Release VELQ_COMPILE_CM_CMAKE_SYSTEM_NAME=Linux VELQ_COMPILE_CM_CMAKE_C_COMPILER=/usr/bin/cc VELQ_COMPILE_CM_CMAKE_SIZEOF_VOID_P=8'
while IFS='|' read -r assignments status message left; do
  assignments=${assignments//@VS@/$spec_vs}
  assignments=${assignments//@CM@/$spec_cm}
  read -r -a vars <<<"$assignments"
  rm -f out.sexp
  run_capture r env "${vars[@]}" "$TEST_SHELL" -c 'set -euf; . "$LIB"; autodetect_compiler --sexp out.sexp; echo done'
  check_eq "$status" "$r_status" "status for [$assignments]"
  if [ "$status" = 0 ]; then
    check_eq "done" "$r_out" "[$assignments] went on"
  else
    check_eq "$message" "$r_err" "message for [$assignments]"
    check_eq "" "$r_out" "[$assignments] stopped"
    if [ "$left" = none ]; then
      check_missing out.sexp "no output for [$assignments]"
    else
      check_file_eq out.sexp "$left" "output for [$assignments]"
    fi
  fi
done <<'ROWS'
VELQ_COMPILE_VS_DIR=/vs|107|No VELQ compile environment variables should be passed without a VELQ compile spec. Error code: 1|none
VELQ_COMPILE_CM_CONFIG=Debug VELQ_COMPILE_CM_CMAKE_C_COMPILER=cc|107|No VELQ compile environment variables should be passed without a VELQ compile spec. Error code: ac|none
@VS@|107|No VELQ compile environment variables should be passed without a VELQ compile spec. Error code: 1234|none
VELQ_COMPILE_SPEC=1 VELQ_COMPILE_TYPE=VS VELQ_COMPILE_VS_DIR=/vs VELQ_COMPILE_VS_VCVARSVER=14.29 VELQ_COMPILE_VS_WINSDKVER=10.0.18362.0|107|VELQ compile spec 1 for Visual Studio (VS) was not followed. Error code: 123|none
VELQ_COMPILE_SPEC=1 VELQ_COMPILE_TYPE=VS @VS@ VELQ_COMPILE_CM_CONFIG=Debug|107|VELQ compile spec 1 for Visual Studio (VS) was not followed. Error code: 1234a|none
VELQ_COMPILE_SPEC=1 VELQ_COMPILE_TYPE=CM VELQ_COMPILE_CM_CONFIG=Debug VELQ_COMPILE_CM_CMAKE_SYSTEM_NAME=Linux VELQ_COMPILE_CM_CMAKE_C_COMPILER=cc|107|VELQ compile spec 1 for CMake (CM) was not followed. Error code: abc|none
VELQ_COMPILE_SPEC=1 VELQ_COMPILE_TYPE=CM @CM@ VELQ_COMPILE_VS_DIR=/vs|107|VELQ compile spec 1 for CMake (CM) was not followed. Error code: 1abcd|none
VELQ_COMPILE_SPEC=1 VELQ_COMPILE_TYPE=XX|107|VELQ compile spec 1 was not followed. VELQ_COMPILE_TYPE must be SYS, VS or CM|none
VELQ_COMPILE_SPEC=1|107|VELQ compile spec 1 was not followed. VELQ_COMPILE_TYPE must be SYS, VS or CM|none
VELQ_COMPILE_SPEC=2 VELQ_COMPILE_TYPE=SYS|107|Only VELQ compile spec 1 is supported|none
VELQ_COMPILE_SPEC=1 VELQ_COMPILE_TYPE=VS @VS@|107|FATAL: VELQ_COMPILE_TYPE=VS needs a Unix-like Windows build machine|()
VELQ_COMPILE_SPEC=1 VELQ_COMPILE_TYPE=SYS VELQ_COMPILE_VS_DIR=/vs|0|
VELQ_COMPILE_SPEC=1 VELQ_COMPILE_TYPE=CM @CM@|0|
VELQ_COMPILE_SPEC= VELQ_COMPILE_VS_DIR=|0|
ROWS

case_begin system-compiler-sexp
lib 'autodetect_compiler --sexp out.sexp'
check_eq 0 "$r_status" status
check_file_eq out.sexp "(
  (\"CC\" \"$gcc\")
  (\"CXX\" \"$gxx\")
  (\"CFLAGS\" \"\")
  (\"CXXFLAGS\" \"\")
  (\"AS\" \"$as\")
  (\"ASFLAGS\" \"\")
  (\"LD\" \"$ld\")
  (\"LDFLAGS\" \"-melf_x86_64\")
  (\"LDLIBS\" \"\")
)" "the pair list as written"
check_missing out.sexp.tmp
check_eq "0" "$(find "$TMPDIR" -maxdepth 1 -name 'velqc.*' | wc -l)" "work directory removed"

case_begin system-compiler-targets
# target, then CFLAGS, ASFLAGS and LDFLAGS read back from the output
while read -r target expected; do
  VELQ_TARGET_ABI=$target lib 'autodetect_compiler --sexp out.sexp'
  got=$(pairs out.sexp | grep -E '^(CFLAGS|CXXFLAGS|ASFLAGS|LDFLAGS)=' | paste -sd' ')
  check_eq "$expected" "$got" "$target"
done <<'ROWS'
linux_x86 CFLAGS=-m32 CXXFLAGS=-m32 ASFLAGS=--32 LDFLAGS=-melf_i386 
linux_x86_64 CFLAGS= CXXFLAGS= ASFLAGS= LDFLAGS=-melf_x86_64 
linux_arm32v7 CFLAGS=-m32 CXXFLAGS=-m32 ASFLAGS=--32 LDFLAGS= 
windows_x86_64 CFLAGS= CXXFLAGS= ASFLAGS= LDFLAGS= 
dev CFLAGS= CXXFLAGS= ASFLAGS= LDFLAGS= 
android_arm64v8a CFLAGS= CXXFLAGS= ASFLAGS= LDFLAGS= 
ROWS

case_begin no-gcc
# A PATH with the tools the library needs but no compiler.
mkdir -p "$SCRATCH/nogcc"
for t in mkdir mktemp chmod mv rm sed sort dirname cat tr wc env awk; do
  ln -sf "$(command -v "$t")" "$SCRATCH/nogcc/$t"
done
shell=$(command -v "$TEST_SHELL")
run_capture r env PATH="$SCRATCH/nogcc" "$shell" -c '. "$LIB"; autodetect_compiler --sexp out.sexp'
check_eq "0|CC=|CXX=|AS=|LD=" "$r_status|$(pairs out.sexp | grep -E '^(CC|CXX|AS|LD)=' | paste -sd'|')"

case_begin launcher-form
lib 'autodetect_compiler launch.sh'
check_eq 0 "$r_status" status
check_eq "#!$(command -v dash)" "$(head -n 1 launch.sh)" "shebang"
run_capture r ./launch.sh sh -c 'printf "%s|" "$CC" "$CXX" "$LDFLAGS" "$@"' sh "a b" "'" '$(x)'
check_eq "0|$gcc|$gxx|-melf_x86_64|a b|'|\$(x)|" "$r_status|$r_out" "runs the command in the compiler environment"

case_begin msvs-detect-form
lib 'autodetect_compiler --msvs-detect msvs-detect'
check_eq 0 "$r_status" status
# arguments, then status and output
while IFS='|' read -r args status output; do
  read -r -a argv <<<"$args"
  run_capture r ./msvs-detect "${argv[@]}"
  check_eq "$status" "$r_status" "[$args] status"
  if [ -n "$output" ]; then check_eq "$output" "$(printf '%s' "$r_out$r_err" | paste -sd' ')" "[$args]"; fi
done <<'ROWS'
|0|MSVS_NAME='' MSVS_PATH='' MSVS_INC='' MSVS_LIB='' MSVS_ML=''
--arch=x64 -o make|0|MSVS_NAME= MSVS_PATH= MSVS_INC= MSVS_LIB= MSVS_ML=
-x 86 --output=shell --with-assembler -a -d -- VS16|0|MSVS_NAME='' MSVS_PATH='' MSVS_INC='' MSVS_LIB='' MSVS_ML=''
-xx64 -omake|0|MSVS_NAME= MSVS_PATH= MSVS_INC= MSVS_LIB= MSVS_ML=
--help|0|
-v|0|msvs-detect (VelQ autodetect_compiler)
--bogus|2|./msvs-detect: unrecognised option --bogus
--arch=arm|2|./msvs-detect: unrecognised option --arch=arm
-o xml|2|./msvs-detect: unrecognised option -o xml
ROWS

case_begin msvs-detect-quoting
run_capture r env VELQ_COMPILE_SPEC=1 VELQ_COMPILE_TYPE=CM VELQ_COMPILE_CM_CONFIG=Debug \
  VELQ_COMPILE_CM_CMAKE_SYSTEM_NAME=Linux "VELQ_COMPILE_CM_CMAKE_C_COMPILER=/o'dd/\$x#y/cc" \
  VELQ_COMPILE_CM_CMAKE_SIZEOF_VOID_P=8 "$TEST_SHELL" -c '. "$LIB"; autodetect_compiler --msvs-detect msvs-detect'
for reader in dash bash; do
  check_eq "CMake C compiler at /o'dd/\$x#y/cc" "$("$reader" -c 'eval "$(./msvs-detect)"; printf %s "$MSVS_NAME"')" \
    "shell form read by $reader"
done
check_eq "MSVS_PATH=/o'dd/\$\$x\#y:" "$(./msvs-detect -o make | grep '^MSVS_PATH=')" "make form"

case_begin darwin-compiler
mkdir -p "$SCRATCH/clangbin"
printf '#!/bin/sh\n' >"$SCRATCH/clangbin/clang" && chmod +x "$SCRATCH/clangbin/clang"
VELQ_TARGET_ABI=darwin_arm64 VELQ_COMPILE_DARWIN_OSX_DEPLOYMENT_TARGET=11.0 PATH=$SCRATCH/clangbin:$PATH \
  lib 'autodetect_compiler --sexp out.sexp'
check_eq "CC=$SCRATCH/clangbin/clang|CFLAGS=-arch arm64 -mmacosx-version-min=11.0|AS=$SCRATCH/clangbin/clang|ASFLAGS=-arch arm64 -c -mmacosx-version-min=11.0|LD=$ld|LDFLAGS=-arch arm64" \
  "$(pairs out.sexp | grep -E '^(CC|CFLAGS|AS|ASFLAGS|LD|LDFLAGS)=' | paste -sd'|')"

case_begin cmake-description
cm=(VELQ_COMPILE_SPEC=1 VELQ_COMPILE_TYPE=CM VELQ_COMPILE_CM_CONFIG=RelWithDebInfo
  "VELQ_COMPILE_CM_CMAKE_C_COMPILER='/opt/tc/bin/clang'" VELQ_COMPILE_CM_CMAKE_SIZEOF_VOID_P=8
  VELQ_COMPILE_CM_CMAKE_CXX_COMPILER=/opt/tc/bin/clang++ VELQ_COMPILE_CM_CMAKE_ASM_NASM_COMPILER=/opt/nasm
  "VELQ_COMPILE_CM_CMAKE_C_FLAGS=-O1 -g" "VELQ_COMPILE_CM_CMAKE_C_FLAGS_RELWITHDEBINFO=-O2"
  "VELQ_COMPILE_CM_CMAKE_C_COMPILE_OPTIONS_PIC=-fPIC;-fno-plt" VELQ_COMPILE_CM_CMAKE_LINKER=/opt/tc/bin/ld.lld
  VELQ_COMPILE_CM_CMAKE_C_STANDARD_LIBRARIES=-lm VELQ_COMPILE_CM_CMAKE_SYSROOT=/opt/sysroot
  VELQ_COMPILE_CM_CMAKE_C_COMPILER_ID=Clang VELQ_COMPILE_CM_CMAKE_RC_COMPILER=/opt/rc/bin/rc)
run_capture r env "${cm[@]}" VELQ_COMPILE_CM_CMAKE_SYSTEM_NAME=Android VELQ_COMPILE_CM_CMAKE_ANDROID_ARM_NEON=ON \
  VELQ_COMPILE_CM_CMAKE_ANDROID_ARCH_ABI=armeabi-v7a "$TEST_SHELL" -c \
  '. "$LIB"; autodetect_compiler --sexp out.sexp; printf %s "$VELQ_TARGET_SYSROOT"'
check_eq "0|/opt/sysroot" "$r_status|$r_out" "Android status and sysroot"
check_eq "CC=/opt/tc/bin/clang
CXX=/opt/tc/bin/clang++
CFLAGS=-O1 -g -O2 -fPIC -fno-plt -mfpu=neon -march=armv7-a -mstackrealign
CXXFLAGS=-mfpu=neon -march=armv7-a -mstackrealign
AS=/opt/nasm
ASFLAGS=
LD=/opt/tc/bin/ld.lld
LDFLAGS=--pie --fix-cortex-a8
LDLIBS=-lm" "$(pairs out.sexp | head -n 9)" "Android description"
check_eq "VELQ_COMPILE_CM_CMAKE_ANDROID_ARCH_ABI=armeabi-v7a
VELQ_COMPILE_CM_CMAKE_ANDROID_ARM_NEON=ON
VELQ_COMPILE_CM_CMAKE_ASM_NASM_COMPILER=/opt/nasm" "$(pairs out.sexp | sed -n '10,12p')" "CMake variables follow, sorted"
pairs out.sexp | grep -qx 'VELQ_COMPILE_CM_CMAKE_C_COMPILER=/opt/tc/bin/clang' ||
  harness_fail "the quotes around a CMake value were not removed"
run_capture r env "${cm[@]}" VELQ_COMPILE_CM_CMAKE_SYSTEM_NAME=Windows VELQ_COMPILE_CM_CMAKE_C_COMPILER_ID=MSVC \
  VELQ_TARGET_ABI=windows_arm64 "$TEST_SHELL" -c \
  '. "$LIB"; autodetect_compiler launch.sh; printf %s "$OCAML_HOST_TRIPLET"'
check_eq "0|aarch64-pc-windows" "$r_status|$r_out" "MSVC triplet from the target"
check_eq "PATH='/opt/tc/bin':\"\$PATH\"" "$(sed -n 3p launch.sh)" "the linker's directory first"
check_contains "$(cat launch.sh)" "  PATH='/opt/tc/bin:/opt/rc/bin':\"\$PATH\" \\" "compiler and resource compiler directories"
run_capture r env "${cm[@]}" VELQ_COMPILE_CM_CMAKE_SYSTEM_NAME=Windows VELQ_COMPILE_CM_CMAKE_C_COMPILER_ID=MSVC \
  VELQ_COMPILE_CM_CMAKE_SIZEOF_VOID_P=4 "$TEST_SHELL" -c \
  '. "$LIB"; autodetect_compiler --msvs-detect msvs; printf %s "$OCAML_HOST_TRIPLET"'
check_eq "0|i686-pc-windows" "$r_status|$r_out" "MSVC triplet from the pointer size"
check_contains "$(./msvs)" "MSVS_NAME='CMake MSVC compiler at /opt/tc/bin/clang'" "msvs-detect name"
run_capture r env "${cm[@]}" VELQ_COMPILE_CM_CMAKE_SYSTEM_NAME=Linux 'VELQ_COMPILE_CM_CONFIG=Rel;touch pwned' \
  "$TEST_SHELL" -c '. "$LIB"; autodetect_compiler --sexp out.sexp'
check_eq "107|FATAL: VELQ_COMPILE_CM_CONFIG='Rel;touch pwned' is not a CMake configuration name" "$r_status|$r_err"
check_missing pwned

case_begin post-transform
cat >"$SCRATCH/transform.sh" <<'TRANSFORM'
CC="$CC -Wno-format"
export_binding ASPP "$CC -c"
export_binding TARGET_SEEN "$VELQ_TARGET_ABI"
export_binding QUOTED "it's \"odd\" \\ $"
TRANSFORM
VELQ_TARGET_ABI=linux_x86_64 lib 'autodetect_compiler --post-transform transform.sh --sexp out.sexp'
check_eq 0 "$r_status" status
check_eq "ASPP=$gcc -Wno-format -c
TARGET_SEEN=linux_x86_64
QUOTED=it's \"odd\" \\ \$
CC=$gcc -Wno-format
CXX=$gxx" "$(pairs out.sexp | head -n 5)" "bindings first, description changed"
lib 'autodetect_compiler --post-transform transform.sh launch.sh'
run_capture r ./launch.sh sh -c 'printf "%s|" "$ASPP" "$QUOTED"'
check_eq "$gcc -Wno-format -c|it's \"odd\" \\ \$|" "$r_out" "bindings in the launcher"
printf 'exit 5\n' >"$SCRATCH/failing.sh"
lib 'autodetect_compiler --post-transform failing.sh --sexp out.sexp; echo went on'
check_eq "5|FATAL: The post-transform file $SCRATCH/failing.sh failed with exit code 5|" "$r_status|$r_err|$r_out" "failing"
check_file_eq out.sexp "()" "the pre-written output stays"
lib 'autodetect_compiler --post-transform absent.sh --sexp out.sexp'
check_eq "107|FATAL: The post-transform file $SCRATCH/absent.sh does not exist" "$r_status|$r_err" "missing"

case_begin work-directory
mkdir -p "$SCRATCH/mywork"
WORK=$SCRATCH/mywork lib 'autodetect_compiler --post-transform transform.sh --sexp out.sexp'
check_eq 0 "$r_status" status
[ -d "$SCRATCH/mywork" ] || harness_fail "the caller's work directory was removed"

case_begin bad-input
# target ABI, output path, then status and message
while IFS='|' read -r target output status message; do
  VELQ_TARGET_ABI=$target lib 'autodetect_compiler --sexp "$1"; echo went on' "$output"
  check_eq "$status|$message|" "$r_status|$r_err|$r_out" "[$target] [$output]"
done <<ROWS
bogus|out.sexp|107|FATAL: VELQ_TARGET_ABI=bogus is not an ABI that VelQ knows
windows|out.sexp|107|FATAL: VELQ_TARGET_ABI=windows is not an ABI that VelQ knows
android_|out.sexp|107|FATAL: VELQ_TARGET_ABI=android_ is not an ABI that VelQ knows
||107|FATAL: autodetect_compiler needs an output file
ROWS
lib 'autodetect_compiler --sexp missing/out.sexp; echo went on'
[ "$r_status" -ne 0 ] || harness_fail "an output in a missing directory succeeded"
check_contains "$r_err" "FATAL: Could not write $SCRATCH/missing/out.sexp.tmp"
check_eq "" "$r_out" "nothing after the failure"
mkdir -p ro && printf '(("CC" "old"))' >ro/out.sexp
mount --bind ro ro && mount -o remount,bind,ro ro
for form in --sexp --msvs-detect ""; do
  lib 'autodetect_compiler $1 ro/out.sexp; echo went on' "$form"
  [ "$r_status" -ne 0 ] || harness_fail "an output in a read-only directory succeeded ($form)"
  check_eq "" "$r_out" "nothing after the read-only failure ($form)"
  check_file_eq ro/out.sexp '(("CC" "old"))' "the earlier output stays ($form)"
done
umount ro

case_begin tracing
VELQ_BUILD_TRACE=ON VELQ_BUILD_TRACE_LEVEL=2 VELQ_COMPILE_SPEC=1 VELQ_COMPILE_TYPE=SYS \
  lib 'autodetect_compiler --sexp out.sexp'
for line in "@+ autodetect_compiler env" "@env+| HOME=$HOME" "@env?| VELQ_COMPILE_SPEC=1" \
  "@env?| VELQ_COMPILE_TYPE=SYS" "+: autodetect_compiler_system" "@+= autodetect_compiler > $SCRATCH/out.sexp" \
  "@out.sexp+| (" "@out.sexp+|   (\"CC\" \"$gcc\")" "@out.sexp+| )"; do
  grep -qxF -- "$line" <<<"$r_err" || harness_fail "trace line [$line] missing"
done
VELQ_BUILD_TRACE=ON lib 'autodetect_compiler --sexp out.sexp'
grep -q '^@env' <<<"$r_err" && harness_fail "the environment was traced below level 2"
check_contains "$r_err" "+: autodetect_compiler_system" "the choice at level 0"

case_begin as-the-launcher-runs-it
# The launcher's detection script: the library's text, two line feeds and
# the call, run by dash without any shell option.
{ cat "$LIB"; printf "\n\nautodetect_compiler --sexp '%s'" "$SCRATCH/d.sexp"; } >d.sh
run_capture r dash d.sh
check_eq 0 "$r_status" "status"
check_eq "CC=$gcc" "$(pairs d.sexp | head -n 1)" "the launcher reads it"
{ cat "$LIB"; printf "\n\nautodetect_compiler --sexp '%s'\necho went on" "$SCRATCH/d.sexp"; } >d.sh
VELQ_COMPILE_SPEC=2 run_capture r dash d.sh
check_eq "107|Only VELQ compile spec 1 is supported|" "$r_status|$r_err|$r_out" "a refused spec ends the script"

finish
