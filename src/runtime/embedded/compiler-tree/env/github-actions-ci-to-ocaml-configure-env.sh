#!/bin/sh
# The variables it sets are the description that autodetect_compiler writes.
# shellcheck disable=SC2034
# Configure-environment adapter for CI machines that carry the Android NDK
# (ANDROID_NDK_LATEST_HOME): sourced by autodetect_compiler
# ("--post-transform"), it sets the NDK's clang toolchain for the Android
# VELQ_TARGET_ABI, API level ANDROID_API (default 23). Other ABIs are left
# as detected.

case ${VELQ_TARGET_ABI:-} in
    android_arm64v8a) _ndk_triple=aarch64-linux-android ;;
    android_arm32v7a) _ndk_triple=armv7a-linux-androideabi ;;
    android_x86) _ndk_triple=i686-linux-android ;;
    android_x86_64) _ndk_triple=x86_64-linux-android ;;
    *) _ndk_triple= ;;
esac

if [ -n "$_ndk_triple" ]; then
    if [ -z "${ANDROID_NDK_LATEST_HOME:-}" ]; then
        printf 'FATAL: ANDROID_NDK_LATEST_HOME must name the Android NDK for %s\n' "$VELQ_TARGET_ABI" >&2
        exit 107
    fi
    _ndk_api=${ANDROID_API:-23}
    case $(uname -s) in
        Darwin) _ndk_host=darwin-x86_64 ;;
        *) _ndk_host=linux-x86_64 ;;
    esac
    _ndk_bin=$ANDROID_NDK_LATEST_HOME/toolchains/llvm/prebuilt/$_ndk_host/bin
    CC="$_ndk_bin/$_ndk_triple$_ndk_api-clang"
    CXX="$_ndk_bin/$_ndk_triple$_ndk_api-clang++"
    AS="$CC -c"
    ASFLAGS=
    LD="$_ndk_bin/ld.lld"
    LDFLAGS=
    CFLAGS="-fPIC"
    if [ "$VELQ_TARGET_ABI" = android_arm32v7a ]; then
        CFLAGS="$CFLAGS -march=armv7-a -mfpu=neon"
    fi
    export_binding ASPP "$CC -c"
    export_binding DIRECT_LD "$LD"
    export_binding AR "$_ndk_bin/llvm-ar"
    export_binding STRIP "$_ndk_bin/llvm-strip"
    export_binding RANLIB "$_ndk_bin/llvm-ranlib"
    export_binding NM "$_ndk_bin/llvm-nm"
    export_binding OBJDUMP "$_ndk_bin/llvm-objdump"
fi
