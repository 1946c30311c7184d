#!/bin/sh
# The variables it sets are the description that autodetect_compiler writes.
# shellcheck disable=SC2034
# Configure-environment adapter: sourced by autodetect_compiler
# ("--post-transform") after it has detected the standard compiler variables
# (CC, CFLAGS, AS, ASFLAGS, LD, LDFLAGS, ...) for VELQ_TARGET_ABI, it turns
# them into what OCaml's configure expects, and binds the extra variables
# (ASPP, DIRECT_LD, CFLAGS_MSVC_SET, AR, STRIP, RANLIB, NM, OBJDUMP) with
# export_binding NAME VALUE.
#
# A CMake toolchain description (VELQ_COMPILE_CM_* variables) is used where
# it is given: the C compiler's id, archiver and binary tools.

# dos83_forward PATH: the DOS 8.3 form of a path (no spaces), with forward
# slashes, where cygpath exists; the path itself elsewhere.
dos83_forward() {
    if [ -x /usr/bin/cygpath ] && [ -n "$1" ]; then
        /usr/bin/cygpath -am "$(/usr/bin/cygpath -ad "$1")"
    else
        printf '%s' "$1"
    fi
}

# split_flags_for_cc FLAGS: the flags that configure must see on the C
# compiler's command line (machine word size, optimisation for size,
# debug-information format, deployment target, position-independent code)
# go to CC_FLAGS, the rest to OTHER_FLAGS.
split_flags_for_cc() {
    CC_FLAGS=
    OTHER_FLAGS=
    # The flags are separate words without spaces of their own
    # shellcheck disable=SC2086
    set -- $1
    for split_flags_for_cc_F in "$@"; do
        case $split_flags_for_cc_F in
            -m32 | -m64 | -Os | -Z7 | -mmacosx-version-min=* | -fPIC | -fPIE)
                CC_FLAGS="${CC_FLAGS:+$CC_FLAGS }$split_flags_for_cc_F" ;;
            *) OTHER_FLAGS="${OTHER_FLAGS:+$OTHER_FLAGS }$split_flags_for_cc_F" ;;
        esac
    done
}

# msvc_options_with_dashes FLAGS: every "/" option becomes "-" (MSYS2 would
# take "/O2" for a path), and "/FS" joins "/Zi" or "/ZI" so that parallel
# compiles may share one program database.
msvc_options_with_dashes() {
    msvc_options_with_dashes_OUT=
    msvc_options_with_dashes_FS=OFF
    # shellcheck disable=SC2086
    set -- $1
    for msvc_options_with_dashes_F in "$@"; do
        case $msvc_options_with_dashes_F in
            /*) msvc_options_with_dashes_F=-${msvc_options_with_dashes_F#/} ;;
        esac
        case $msvc_options_with_dashes_F in
            -Zi | -ZI) msvc_options_with_dashes_FS=ON ;;
        esac
        msvc_options_with_dashes_OUT="${msvc_options_with_dashes_OUT:+$msvc_options_with_dashes_OUT }$msvc_options_with_dashes_F"
    done
    if [ "$msvc_options_with_dashes_FS" = ON ]; then
        case " $msvc_options_with_dashes_OUT " in
            *" -FS "*) ;;
            *) msvc_options_with_dashes_OUT="$msvc_options_with_dashes_OUT -FS" ;;
        esac
    fi
    printf '%s' "$msvc_options_with_dashes_OUT"
}

# compiler_family: msvc, gcc, clang or other, from the CMake compiler id
# when given, else from the compiler's name.
compiler_family() {
    case ${VELQ_COMPILE_CM_CMAKE_C_COMPILER_ID:-} in
        MSVC) printf msvc; return ;;
        GNU) printf gcc; return ;;
        Clang | AppleClang) printf clang; return ;;
    esac
    case $(basename "${CC:-}" | tr '[:upper:]' '[:lower:]') in
        cl | cl.exe | cl\ *) printf msvc ;;
        *clang*) printf clang ;;
        *gcc* | cc) printf gcc ;;
        *) printf other ;;
    esac
}

FAMILY=$(compiler_family)
CFLAGS_MSVC_SET=

# ---- MSVC from a CMake toolchain: dashes, /FS, the C runtime first
if [ "$FAMILY" = msvc ] && [ -n "${VELQ_COMPILE_CM_CMAKE_C_COMPILER_ID:-}" ]; then
    CFLAGS=$(msvc_options_with_dashes "${CFLAGS:-}")
    CXXFLAGS=$(msvc_options_with_dashes "${CXXFLAGS:-}")
    LDFLAGS=$(msvc_options_with_dashes "${LDFLAGS:-}")
    case ${VELQ_COMPILE_CM_CONFIG:-} in
        Debug) CFLAGS="-MDd${CFLAGS:+ $CFLAGS}" ;;
        *) CFLAGS="-MD${CFLAGS:+ $CFLAGS}" ;;
    esac
    # configure must not add its own -O2 and -MD
    CFLAGS_MSVC_SET=1
fi

# ---- Programs in a form without spaces
CC=$(dos83_forward "${CC:-}")
CXX=$(dos83_forward "${CXX:-}")
AS=$(dos83_forward "${AS:-}")
LD=$(dos83_forward "${LD:-}")

# ---- Flags that configure must see with the compiler
split_flags_for_cc "${CFLAGS:-}"
if [ -n "$CC" ] && [ -n "$CC_FLAGS" ]; then
    CC="$CC $CC_FLAGS"
    CFLAGS=$OTHER_FLAGS
fi
if [ "$FAMILY" = gcc ] && [ -n "$CC" ]; then
    # OCaml's printf-like primitives trip gcc's format checks
    CFLAGS="${CFLAGS:+$CFLAGS }-Wno-format"
fi

# ---- Assembler and preprocessed assembler
ASPP=
case $(basename "${AS%% *}" | tr '[:upper:]' '[:lower:]') in
    ml.exe | ml)
        AS="$AS${ASFLAGS:+ $ASFLAGS} -coff -Cp -c -Fo"
        ASPP=$AS ;;
    ml64.exe | ml64)
        AS="$AS${ASFLAGS:+ $ASFLAGS} -Cp -c -Fo"
        ASPP=$AS ;;
    *)
        if [ "$FAMILY" = gcc ] || [ "$FAMILY" = clang ]; then
            ASPP="$CC -c"
        fi
        if [ -n "$AS" ] && [ -n "${ASFLAGS:-}" ]; then
            AS="$AS $ASFLAGS"
        fi ;;
esac
# The flags now travel with the assembler
ASFLAGS=

# ---- Linker
DIRECT_LD=$LD
if [ -n "$LD" ] && [ -n "${LDFLAGS:-}" ]; then
    LD="$LD $LDFLAGS"
    # They are the linker's own flags (-melf_x86_64): the C compiler, which
    # links the programs, must not see them.
    LDFLAGS=
fi

# ---- Binary tools of a CMake toolchain
AR=${VELQ_COMPILE_CM_CMAKE_AR:-${AR:-}}
STRIP=${VELQ_COMPILE_CM_CMAKE_STRIP:-${STRIP:-}}
RANLIB=${VELQ_COMPILE_CM_CMAKE_RANLIB:-${RANLIB:-}}
NM=${VELQ_COMPILE_CM_CMAKE_NM:-${NM:-}}
OBJDUMP=${VELQ_COMPILE_CM_CMAKE_OBJDUMP:-${OBJDUMP:-}}

export_binding ASPP "$ASPP"
export_binding DIRECT_LD "$DIRECT_LD"
export_binding CFLAGS_MSVC_SET "$CFLAGS_MSVC_SET"
export_binding AR "$AR"
export_binding STRIP "$STRIP"
export_binding RANLIB "$RANLIB"
export_binding NM "$NM"
export_binding OBJDUMP "$OBJDUMP"
