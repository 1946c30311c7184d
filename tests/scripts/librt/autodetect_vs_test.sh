#!/usr/bin/env bash
# autodetect_compiler with Visual Studio on a stand-in MSYS2 machine: the
# record that the Visual Studio locator writes, the developer prompt run by
# a stand-in command processor, the architecture table, the filtered
# developer environment and PATH_COMPILER, vswhere when the record is
# incomplete, and the failures (refused versions, missing assembler, a
# failing VsDevCmd.bat).
# velq-test-shells: dash bash
# shellcheck disable=SC2154 # r_status, r_out and r_err are set by the harness's run_capture
. "$VELQ_SOURCE_DIR/tests/scripts/lib/harness.sh"
require_private_mounts "$@"
export LIB=$SCRIPTS_TREE/vendor/librt/unix/crossplatform-functions.sh
: "${READ_PAIR_LIST:?run the drivers through CTest}"
unset WORK VELQ_TARGET_ABI VELQ_PREFER_CROSS_OVER_NATIVE VSINSTALLDIR VCToolsVersion WindowsSDKVersion \
  VSCMD_VER VisualStudioVersion
for v in $(compgen -v VELQ_COMPILE_); do unset "$v"; done

pairs() { "$READ_PAIR_LIST" "$1"; }
cd "$SCRATCH" || exit 2

# The machine: MSYS2 (its DLL, MSYSTEM and cygpath at their fixed places),
# 64-bit unless a case says otherwise.
: >"$SCRATCH/dll"
bind_over /usr/bin/msys-2.0.dll "$SCRATCH/dll"
bind_over /usr/bin/cygpath "$STAND_INS/cygpath"
export MSYSTEM=MSYS VELQSYS_UNAME=$STAND_INS/uname UNAME_STAND_IN_S=MSYS_NT-10.0-19045 UNAME_STAND_IN_M=x86_64
win() { "$STAND_INS/cygpath" -aw "$1"; }
dos() { "$STAND_INS/cygpath" -ad "$1"; }

# Windows: the system directory holds the command processor.
mkdir -p "$SCRATCH/Windows/System32"
cp "$STAND_INS/cmd.exe" "$SCRATCH/Windows/System32/cmd.exe"
CYGPATH_STAND_IN_WINDIR=$(win "$SCRATCH/Windows")
pf86="$SCRATCH/Program Files (x86)"
mkdir -p "$pf86"
CYGPATH_STAND_IN_PROGRAMFILESX86=$(win "$pf86")
LOCALAPPDATA=$(win "$SCRATCH/localappdata")
export CYGPATH_STAND_IN_WINDIR CYGPATH_STAND_IN_PROGRAMFILESX86 LOCALAPPDATA
parent=$SCRATCH/localappdata/Programs/VelQ
mkdir -p "$parent"

# A Visual Studio installation whose tools answer "-help".
vs="$SCRATCH/Program Files/Microsoft Visual Studio/2022/Community"
bin=$vs/VC/Tools/MSVC/14.38.33130/bin/HostX64/x64
mkdir -p "$vs/Common7/Tools" "$vs/Common7/IDE" "$bin"
: >"$vs/Common7/Tools/VsDevCmd.bat"
for tool in cl.exe link.exe ml64.exe ml.exe armasm.exe armasm64.exe; do cp "$STAND_INS/msvc-tool" "$bin/$tool"; done
vswin=$(win "$vs") binwin=$(win "$bin") syswin="$CYGPATH_STAND_IN_WINDIR\\System32"

# The developer environment the stand-in command processor lists.
export CMD_STAND_IN_LISTING=$SCRATCH/vcvars.txt CMD_STAND_IN_ENV=$SCRATCH/cmd.env
export VELQ_STAND_IN_LOG=$SCRATCH/stand-ins.log
listing() {
  local text
  IFS= read -r -d '' text <"$VELQ_SOURCE_DIR/tests/fixtures/scripts/vcvars.txt"
  text=${text//@VS@/"$vswin"} text=${text//@SYS@/"$syswin"} text=${text//@VER@/"${1:-17.8.3}"}
  printf '%s' "$text" >"$CMD_STAND_IN_LISTING"
}
listing
devpath="$binwin;$vswin\\Common7\\IDE;$syswin;$binwin;$vswin\\Common7\\Tools"

# The Visual Studio locator's record, each file ending in CR LF.
record() {
  printf '%s\r\n' "$vswin" >"$parent/vsstudio.dir.txt"
  printf '14.38\r\n' >"$parent/vsstudio.vcvars_ver.txt"
  printf '10.0.22621.0\r\n' >"$parent/vsstudio.winsdk.txt"
  printf 'VS17.8\r\n' >"$parent/vsstudio.msvs_preference.txt"
  printf 'Visual Studio 17 2022\r\n' >"$parent/vsstudio.cmake_generator.txt"
}
record
fresh_log() { rm -f "$VELQ_STAND_IN_LOG" "$CMD_STAND_IN_ENV"; }
stand_in_log() { grep "^$1" "$VELQ_STAND_IN_LOG" 2>/dev/null; }

case_begin record
lib 'autodetect_vsdev; printf "%s|" "$VSDEV_HOME_UNIX" "$VSDEV_HOME_BUILDHOST" "$VSDEV_VCVARSVER" "$VSDEV_WINSDKVER" "$VSDEV_MSVSPREFERENCE" "$VSDEV_CMAKEGENERATOR"'
check_eq "0|$vs|$vswin|14.38|10.0.22621.0|VS17.8|Visual Studio 17 2022|" "$r_status|$r_out" "values before CR LF"

case_begin detection
fresh_log
mkdir -p "$SCRATCH/work"
WORK=$SCRATCH/work lib 'autodetect_compiler --sexp out.sexp; printf "%s" "$OCAML_HOST_TRIPLET"'
check_eq "0|x86_64-pc-windows" "$r_status|$r_out" "status and host triplet"
expected="CommonProgramFiles(x86)=C:\\Program Files (x86)\\Common Files
DevEnvDir=$vswin\\Common7\\IDE\\
INCLUDE=$vswin\\VC\\Tools\\MSVC\\14.38.33130\\include;C:\\Program Files (x86)\\Windows Kits\\10\\include\\10.0.22621.0\\ucrt;
LIB=$vswin\\VC\\Tools\\MSVC\\14.38.33130\\lib\\x64;C:\\Program Files (x86)\\Windows Kits\\10\\lib\\10.0.22621.0\\ucrt\\x64;
Quoted\"Name=a \"quoted\" \\value\\
VCToolsVersion=14.38.33130
VisualStudioVersion=17.0
VSCMD_ARG_HOST_ARCH=x64
VSCMD_ARG_TGT_ARCH=x64
VSCMD_VER=17.8.3
WindowsSDKVersion=10.0.22621.0\\
WindowsSdkDir=C:\\Program Files (x86)\\Windows Kits\\10\\
MSVS_PREFERENCE=VS17.8
CMAKE_GENERATOR_RECOMMENDED=Visual Studio 17 2022
CMAKE_GENERATOR_INSTANCE_RECOMMENDED=$vswin
PATH=$devpath
PATH_COMPILER=$binwin;$vswin\\Common7\\IDE;$binwin;$vswin\\Common7\\Tools
CC=$(dos "$bin/cl.exe")
CXX=$(dos "$bin/cl.exe")
CFLAGS=-nologo
CXXFLAGS=-nologo
AS=$(dos "$bin/ml64.exe")
ASFLAGS=-nologo
LD=$(dos "$bin/link.exe")
LDFLAGS=-nologo
LDLIBS="
check_eq "$expected" "$(pairs out.sexp)" "the pairs read back"
batch=$(dos "$SCRATCH/work/vsdevcmd-and-printenv.bat")
check_eq "cmd.exe [/c] [$batch] [-no_logo] [-vcvars_ver=14.38] [-winsdk=10.0.22621.0] [-arch=x64]" \
  "$(stand_in_log cmd.exe)" "the developer prompt's arguments"
check_eq "ml64.exe -help" "$(stand_in_log ml)" "the assembler tested"
for var in "__VSCMD_ARG_NO_LOGO=1" "VSCMD_SKIP_SENDTELEMETRY=1" "VSCMD_DEBUG=" "MSYS2_ARG_CONV_EXCL=*"; do
  grep -qxF "$var" "$CMD_STAND_IN_ENV" || harness_fail "the developer prompt ran without $var"
done
grep -q "^PATH=/usr/bin:/c/Program Files/PowerShell/7:$SCRATCH/Windows/System32:" "$CMD_STAND_IN_ENV" ||
  harness_fail "the developer prompt's PATH: $(grep '^PATH=' "$CMD_STAND_IN_ENV")"
check_eq "@ECHO OFF|SET TEMP=$(dos "$SCRATCH/work")|CALL \"$vswin\\Common7\\Tools\\VsDevCmd.bat\" %*" \
  "$(tr -d '\r' <"$SCRATCH/work/vsdevcmd-and-printenv.bat" | head -n 3 | paste -sd'|')" "the batch file"
[ -d "$SCRATCH/work" ] || harness_fail "the caller's work directory was removed"

case_begin launcher-and-msvs-detect
lib 'autodetect_compiler launch.sh'
check_eq 0 "$r_status" "launcher written"
check_contains "$(cat launch.sh)" "  'Quoted\"Name=a \"quoted\" \\value\\' \\" "the developer environment in single quotes"
run_capture r ./launch.sh sh -c 'printf "%s\n" "$INCLUDE" "$CC" "$PATH" "$MSVS_PREFERENCE"'
IFS=$'\n' read -r -d '' inc cc path pref <<<"$r_out"
check_eq "$vswin\\VC\\Tools\\MSVC\\14.38.33130\\include;C:\\Program Files (x86)\\Windows Kits\\10\\include\\10.0.22621.0\\ucrt;" "$inc" "INCLUDE"
check_eq "$(dos "$bin/cl.exe")" "$cc" "CC"
[[ $path == "$bin:$vs/Common7/IDE:$bin:$vs/Common7/Tools:$PATH" ]] ||
  harness_fail "the compiler's entries are not in front of PATH: [$path]"
check_eq "VS17.8" "$pref" "MSVS_PREFERENCE"
lib 'autodetect_compiler --msvs-detect msvs-detect'
run_capture r ./msvs-detect
eval "$r_out"
check_eq "Visual Studio 17.8.3 Host x64 Target x64 VC Tools 14.38.33130 Windows SDK 10.0.22621.0 $vswin" "$MSVS_NAME" "MSVS_NAME"
check_eq "$bin:$vs/Common7/IDE:$bin:$vs/Common7/Tools:" "$MSVS_PATH" "MSVS_PATH"
check_eq "$vswin\\VC\\Tools\\MSVC\\14.38.33130\\lib\\x64;C:\\Program Files (x86)\\Windows Kits\\10\\lib\\10.0.22621.0\\ucrt\\x64;" "$MSVS_LIB" "MSVS_LIB"
check_eq "$(dos "$bin/ml64.exe")" "$MSVS_ML" "MSVS_ML"
run_capture r ./msvs-detect --output=make
check_contains "$r_out" "MSVS_PATH=$bin:" "make form"

case_begin architectures
# machine (uname -m), target (- for unset), prefer cross (ON/OFF), then the
# architecture arguments, host triplet and assembler.
while IFS='|' read -r machine target cross args triplet asm; do
  fresh_log
  [ "$target" = - ] && target=
  UNAME_STAND_IN_M=$machine VELQ_TARGET_ABI=$target VELQ_PREFER_CROSS_OVER_NATIVE=$cross \
    lib 'autodetect_compiler --sexp out.sexp; printf "%s" "$OCAML_HOST_TRIPLET"'
  what="$machine -> ${target:-host} (cross $cross)"
  if [ "$args" = refused ]; then
    check_eq "107|FATAL: check_state autodetect_compiler BUILDHOST_ARCH=$triplet autodetect_compiler_PLATFORM_ARCH=$asm" \
      "$r_status|$r_err" "$what"
    check_file_eq out.sexp "()" "$what leaves the pre-written output"
    continue
  fi
  check_eq "0|$triplet" "$r_status|$r_out" "$what"
  got=$(stand_in_log cmd.exe)
  check_eq "$args" "${got#*\[-winsdk=10.0.22621.0\] }" "$what arguments"
  check_eq "$asm -help" "$(stand_in_log '\(ml\|armasm\)')" "$what assembler"
  check_eq "AS=$(dos "$bin/$asm")" "$(pairs out.sexp | grep '^AS=')" "$what AS"
done <<'ROWS'
i686|dev|OFF|[-arch=x86]|i686-pc-windows|ml.exe
i686|-|OFF|[-arch=x86]|i686-pc-windows|ml.exe
i686|windows_x86_64|OFF|[-host_arch=x86] [-arch=x64]|x86_64-pc-windows|ml64.exe
i686|windows_arm32|OFF|[-host_arch=x86] [-arch=arm]|armv7-pc-windows|armasm.exe
i686|windows_arm64|OFF|[-host_arch=x86] [-arch=arm64]|aarch64-pc-windows|armasm64.exe
x86_64|-|OFF|[-arch=x64]|x86_64-pc-windows|ml64.exe
x86_64|dev|OFF|[-arch=x64]|x86_64-pc-windows|ml64.exe
x86_64|windows_x86|OFF|[-arch=x86]|i686-pc-windows|ml.exe
x86_64|windows_x86|ON|[-host_arch=x64] [-arch=x86]|i686-pc-windows|ml.exe
x86_64|windows_arm64|OFF|[-host_arch=x64] [-arch=arm64]|aarch64-pc-windows|armasm64.exe
x86_64|windows_arm32|OFF|[-host_arch=x64] [-arch=arm]|armv7-pc-windows|armasm.exe
x86_64|linux_x86_64|OFF|refused|windows_x86_64|linux_x86_64
i686|darwin_arm64|OFF|refused|windows_x86|darwin_arm64
ROWS

case_begin trace-level-debug
fresh_log
VELQ_BUILD_TRACE_LEVEL=3 lib 'autodetect_compiler --sexp out.sexp'
grep -qxF "VSCMD_DEBUG=2" "$CMD_STAND_IN_ENV" || harness_fail "trace level 3 gives VSCMD_DEBUG=2"

case_begin refused-version
listing 15.9.28307
rm -f out.sexp.tmp
lib 'autodetect_compiler --sexp out.sexp; echo went on'
check_eq "107|FATAL: The Visual Studio installation \"$vswin\" has a version
       15.9.28307 not supported by VelQ.
  Fix? Use Visual Studio 2019 or Visual Studio 2022.|" "$r_status|$r_err|$r_out"
check_file_eq out.sexp "()" "the pre-written output stays"
check_contains "$(cat out.sexp.tmp)" '  ("MSVS_PREFERENCE" "VS15.9")' "the partial text beside it"
check_eq "0" "$(find "$TMPDIR" -maxdepth 1 -name 'velqc.*' | wc -l)" "work directory removed after the failure"
listing 16.11.3
lib 'autodetect_compiler --sexp out.sexp'
check_eq "0|MSVS_PREFERENCE=VS16.11|CMAKE_GENERATOR_RECOMMENDED=Visual Studio 16 2019" \
  "$r_status|$(pairs out.sexp | grep -E '^(MSVS_PREFERENCE|CMAKE_GENERATOR_RECOMMENDED)=' | paste -sd'|')" "version 16"
listing

case_begin missing-assembler
mv "$bin/ml64.exe" "$SCRATCH/ml64.exe.away"
lib 'autodetect_compiler --sexp out.sexp; echo went on'
check_eq "107|FATAL: The Visual Studio installation \"$vswin\" did not place 'ml64.exe' in its PATH.
       It should be present for the target ABI windows_x86_64 (x64) on a build host windows_x86_64.
  Fix? Run the Visual Studio Installer and then:
       1. Make sure you have the MSVC v14.38 x64 Build Tools component.
       2. Also make sure you have the Windows SDK 10.0.22621.0 component.|" "$r_status|$r_err|$r_out"
check_file_eq out.sexp "()" "the pre-written output stays"
mv "$SCRATCH/ml64.exe.away" "$bin/ml64.exe"

case_begin failing-developer-prompt
CMD_STAND_IN_ERRORLEVEL=3 lib 'autodetect_compiler --sexp out.sexp; echo went on'
check_eq "3|" "$r_status|$r_out" "the error level ends the detection"
check_contains "$r_err" "FATAL: VsDevCmd.bat failed to find a Visual Studio compiler."
check_file_eq out.sexp "()" "the pre-written output stays"

case_begin no-vsdevcmd
mv "$vs/Common7/Tools/VsDevCmd.bat" "$SCRATCH/VsDevCmd.bat.away"
lib 'autodetect_compiler --sexp out.sexp; echo went on'
check_eq "107|FATAL: No Common7/Tools/VsDevCmd.bat was detected at $vswin|" "$r_status|$r_err|$r_out"
mv "$SCRATCH/VsDevCmd.bat.away" "$vs/Common7/Tools/VsDevCmd.bat"

case_begin incomplete-record
# Without vsstudio.winsdk.txt (or with an empty or binary one) the record is
# not used: vswhere is asked, and without vswhere nothing is found.
vswhere_dir="$pf86/Microsoft Visual Studio/Installer"
for broken in missing empty binary; do
  record
  case $broken in
    missing) rm "$parent/vsstudio.winsdk.txt" ;;
    empty) : >"$parent/vsstudio.winsdk.txt" ;;
    binary) printf '10.0\000\001\r\n' >"$parent/vsstudio.winsdk.txt" ;;
  esac
  lib 'if autodetect_vsdev; then echo 0; else echo $?; fi'
  check_eq "1" "$r_out" "$broken: autodetect_vsdev"
  fresh_log
  lib 'autodetect_compiler --sexp out.sexp'
  check_eq "0|CC=|CXX=|CFLAGS=|CXXFLAGS=|AS=|ASFLAGS=|LD=|LDFLAGS=|LDLIBS=" "$r_status|$(pairs out.sexp | paste -sd'|')" \
    "$broken, without vswhere: only CC to LDLIBS, empty"
done
check_contains "$r_err" "WARNING: The Visual Studio record file $parent/vsstudio.winsdk.txt is empty or not text; it is not used"
mkdir -p "$vswhere_dir"
cp "$STAND_INS/vswhere.exe" "$vswhere_dir/vswhere.exe"
fresh_log
VSWHERE_STAND_IN_FOUND=$vswin lib 'autodetect_compiler --sexp out.sexp'
check_eq 0 "$r_status" "found by vswhere"
check_eq "vswhere.exe [-products] [*] [-requires] [Microsoft.VisualStudio.Component.VC.Tools.x86.x64] [-requires] [Microsoft.VisualStudio.Component.VC.14.25.x86.x64] [-requires] [Microsoft.VisualStudio.Component.VC.14.26.x86.x64] [-requires] [Microsoft.VisualStudio.Component.VC.14.29.x86.x64] [-requiresAny] [-property] [installationPath] [-latest]" \
  "$(stand_in_log vswhere)" "vswhere's question"
check_eq "cmd.exe [/c] [-no_logo] [-arch=x64]" "$(stand_in_log cmd.exe | sed 's/ \[[^]]*vsdevcmd-and-printenv.bat\]//')" \
  "no tools or SDK version without a record"
check_eq "CC=$(dos "$bin/cl.exe")" "$(pairs out.sexp | grep '^CC=')" "the compiler vswhere found"
rm -rf "$pf86/Microsoft Visual Studio"
record

case_begin developer-prompt-variables
# Inside a developer prompt its variables take the record's place.
prompt=(VSINSTALLDIR="$vswin\\" VCToolsVersion=14.29.30133 WindowsSDKVersion='10.0.19041.0\' VSCMD_VER=16.11.3)
run_capture r env "${prompt[@]}" VisualStudioVersion=16.0 "$TEST_SHELL" -c '. "$LIB"; autodetect_vsdev
  printf "%s|" "$VSDEV_HOME_BUILDHOST" "$VSDEV_VCVARSVER" "$VSDEV_WINSDKVER" "$VSDEV_MSVSPREFERENCE" "$VSDEV_CMAKEGENERATOR"'
check_eq "$vswin|14.29.30133|10.0.19041.0|VS16.11|Visual Studio 16 2019|" "$r_out" "values of the prompt"
run_capture r env "${prompt[@]}" VisualStudioVersion=18.0 "$TEST_SHELL" -c '. "$LIB"; autodetect_vsdev; echo "status $?"'
check_eq "status 1|ERROR: VisualStudioVersion=18.0 is not handled by autodetect_vsdev of crossplatform-functions.sh" \
  "$r_out|$r_err" "an unknown Visual Studio version"

case_begin compile-spec-vs
fresh_log
run_capture r env VELQ_COMPILE_SPEC=1 VELQ_COMPILE_TYPE=VS VELQ_COMPILE_VS_DIR="$vswin" VELQ_COMPILE_VS_VCVARSVER=14.29 \
  VELQ_COMPILE_VS_WINSDKVER=10.0.19041.0 VELQ_COMPILE_VS_MSVSPREFERENCE=VS16.11 "$TEST_SHELL" -c \
  '. "$LIB"; autodetect_compiler --sexp out.sexp'
check_eq 0 "$r_status" "status"
check_contains "$(stand_in_log cmd.exe)" "[-vcvars_ver=14.29] [-winsdk=10.0.19041.0] [-arch=x64]" "the given versions"
check_eq 0 "$(pairs out.sexp | grep -c '^VELQ_COMPILE_VS_')" "Visual Studio settings are not written as pairs"

case_begin launcher-quoting
# An installation in a user's directory whose name holds a quote: every
# value of the launcher that names it (the developer environment, the
# compiler's PATH entries, the generator instance, the tools) reads back
# unchanged.
vs="$SCRATCH/Users/O'Brien/VS 2022"
bin=$vs/VC/Tools/MSVC/14.38.33130/bin/HostX64/x64
mkdir -p "$vs/Common7/Tools" "$vs/Common7/IDE" "$bin"
: >"$vs/Common7/Tools/VsDevCmd.bat"
for tool in cl.exe link.exe ml64.exe; do cp "$STAND_INS/msvc-tool" "$bin/$tool"; done
vswin=$(win "$vs")
listing
record
lib 'autodetect_compiler launch.sh'
check_eq 0 "$r_status" "launcher written ($r_err)"
run_capture r ./launch.sh sh -c 'printf "%s\n" "$INCLUDE" "$CMAKE_GENERATOR_INSTANCE_RECOMMENDED" "$CC" "$PATH"'
check_eq "0|$vswin\\VC\\Tools\\MSVC\\14.38.33130\\include;C:\\Program Files (x86)\\Windows Kits\\10\\include\\10.0.22621.0\\ucrt;
$vswin
$(dos "$bin/cl.exe")
$bin:$vs/Common7/IDE:$bin:$vs/Common7/Tools:$PATH" "$r_status|$r_out" "INCLUDE, the instance, CC and PATH"

finish
