#!/usr/bin/env bash
# The configure-environment adapters, sourced as autodetect_compiler sources
# a post-transform file: what they make of the detected compiler variables,
# and the extra bindings they add.
# velq-test-shells: dash bash
# shellcheck disable=SC2154 # r_status, r_out and r_err are set by the harness's run_capture
source "$VELQ_SOURCE_DIR/tests/scripts/lib/harness.sh"

standard=$COMPILER_TREE/env/standard-compiler-env-to-ocaml-configure-env.sh
ci=$COMPILER_TREE/env/github-actions-ci-to-ocaml-configure-env.sh

# transform ADAPTER ASSIGNMENTS: the description after the adapter ran, one
# NAME=VALUE line per variable, then the bindings it added.
transform() {
  in_shell 'export_binding() { bindings="${bindings:-}+$1=$2
"; }
    CC= CXX= CFLAGS= CXXFLAGS= AS= ASFLAGS= LD= LDFLAGS= LDLIBS=
    eval "$2"
    . "$1"
    for v in CC CFLAGS AS ASFLAGS LD LDFLAGS; do eval "printf \"%s=%s\\n\" $v \"\$$v\""; done
    printf "%s" "${bindings:-}"' "$1" "$2"
}

# field OUTPUT NAME: the value of one line of transform's output
field() { printf '%s\n' "$1" | sed -n "s/^$2=//p"; }

# name | assignments | expected lines (NAME=VALUE, ";"-separated)
while IFS='|' read -r name assignments expected; do
  case_begin "standard: $name"
  out=$(transform "$standard" "$assignments")
  IFS=';' read -ra lines <<<"$expected"
  for line in "${lines[@]}"; do
    check_eq "${line#*=}" "$(field "$out" "${line%%=*}")" "${line%%=*}"
  done
done <<'TABLE'
gcc flags into CC|CC=/usr/bin/gcc CFLAGS='-m32 -O2 -fPIC -g' LD=/usr/bin/ld LDFLAGS=-melf_i386 AS=/usr/bin/as ASFLAGS=--32|CC=/usr/bin/gcc -m32 -fPIC;CFLAGS=-O2 -g -Wno-format;LD=/usr/bin/ld -melf_i386;LDFLAGS=;+DIRECT_LD=/usr/bin/ld;AS=/usr/bin/as --32;ASFLAGS=;+ASPP=/usr/bin/gcc -m32 -fPIC -c
gcc without flags|CC=gcc AS=as LD=ld|CC=gcc;CFLAGS=-Wno-format;+ASPP=gcc -c;+DIRECT_LD=ld;+CFLAGS_MSVC_SET=
clang keeps its format checks|CC=/usr/bin/clang CFLAGS='-Os -mmacosx-version-min=11.0 -arch arm64' AS=clang ASFLAGS='-arch arm64 -c'|CC=/usr/bin/clang -Os -mmacosx-version-min=11.0;CFLAGS=-arch arm64;+ASPP=/usr/bin/clang -Os -mmacosx-version-min=11.0 -c;AS=clang -arch arm64 -c
ml.exe|CC=cl.exe CFLAGS=-nologo AS=ml.exe ASFLAGS=-nologo LD=link.exe LDFLAGS=-nologo|CC=cl.exe;CFLAGS=-nologo;AS=ml.exe -nologo -coff -Cp -c -Fo;+ASPP=ml.exe -nologo -coff -Cp -c -Fo;LD=link.exe -nologo;+DIRECT_LD=link.exe
ml64.exe|CC=cl.exe CFLAGS='-nologo -Z7' AS=ml64.exe ASFLAGS=-nologo|CC=cl.exe -Z7;CFLAGS=-nologo;AS=ml64.exe -nologo -Cp -c -Fo;+ASPP=ml64.exe -nologo -Cp -c -Fo;+CFLAGS_MSVC_SET=
CMake MSVC release|VELQ_COMPILE_CM_CMAKE_C_COMPILER_ID=MSVC VELQ_COMPILE_CM_CONFIG=Release CC=cl.exe CFLAGS='/nologo /O2 /Zi' AS=ml64.exe VELQ_COMPILE_CM_CMAKE_AR=lib.exe|CFLAGS=-MD -nologo -O2 -Zi -FS;+CFLAGS_MSVC_SET=1;+AR=lib.exe
CMake MSVC debug|VELQ_COMPILE_CM_CMAKE_C_COMPILER_ID=MSVC VELQ_COMPILE_CM_CONFIG=Debug CC=cl.exe CFLAGS='/nologo /ZI /FS'|CFLAGS=-MDd -nologo -ZI -FS;+CFLAGS_MSVC_SET=1
CMake GNU binary tools|VELQ_COMPILE_CM_CMAKE_C_COMPILER_ID=GNU CC=/opt/x/bin/cc VELQ_COMPILE_CM_CMAKE_RANLIB=/opt/x/bin/ranlib VELQ_COMPILE_CM_CMAKE_NM=/opt/x/bin/nm VELQ_COMPILE_CM_CMAKE_STRIP=/opt/x/bin/strip VELQ_COMPILE_CM_CMAKE_OBJDUMP=/opt/x/bin/objdump|CFLAGS=-Wno-format;+RANLIB=/opt/x/bin/ranlib;+NM=/opt/x/bin/nm;+STRIP=/opt/x/bin/strip;+OBJDUMP=/opt/x/bin/objdump;+CFLAGS_MSVC_SET=
TABLE

# Every binding is made, even when empty, so configure sees the adapter's
# choice rather than a value left in the environment.
case_begin "standard: bindings"
out=$(transform "$standard" "CC=gcc")
check_eq "ASPP DIRECT_LD CFLAGS_MSVC_SET AR STRIP RANLIB NM OBJDUMP" \
  "$(printf '%s\n' "$out" | sed -n 's/^+\([A-Z_]*\)=.*/\1/p' | tr '\n' ' ' | sed 's/ $//')" "binding names"

# The CI adapter: the NDK's toolchain for Android ABIs only.
while IFS='|' read -r name assignments expected status; do
  case_begin "ci: $name"
  run_capture r transform "$ci" "$assignments"
  check_eq "$status" "$r_status" "status"
  IFS=';' read -ra lines <<<"$expected"
  for line in "${lines[@]}"; do
    check_eq "${line#*=}" "$(field "$r_out" "${line%%=*}")" "${line%%=*}"
  done
done <<'TABLE'
android arm64|VELQ_TARGET_ABI=android_arm64v8a ANDROID_NDK_LATEST_HOME=/ndk|CC=/ndk/toolchains/llvm/prebuilt/linux-x86_64/bin/aarch64-linux-android23-clang;+AR=/ndk/toolchains/llvm/prebuilt/linux-x86_64/bin/llvm-ar|0
android x86 with API 30|VELQ_TARGET_ABI=android_x86 ANDROID_NDK_LATEST_HOME=/ndk ANDROID_API=30|CC=/ndk/toolchains/llvm/prebuilt/linux-x86_64/bin/i686-linux-android30-clang|0
linux unchanged|VELQ_TARGET_ABI=linux_x86_64 CC=gcc|CC=gcc|0
no NDK|VELQ_TARGET_ABI=android_x86_64|CC=|107
TABLE

finish
