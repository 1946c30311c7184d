#!/bin/sh
# Minimal stand-in for the shell function library, used by the compiler
# build tests only while the library itself is not in the scripts tree. It
# offers the functions the compiler build calls, with the library's
# contracts, for a Linux build machine.
SHARE_OCAML_OPAM_REPO_RELPATH=share/velq/repro
SHARE_REPRODUCIBLE_BUILD_RELPATH=share/velq/repro
SHARE_FUNCTIONS_RELPATH=share/velq/functions
export SHARE_OCAML_OPAM_REPO_RELPATH SHARE_REPRODUCIBLE_BUILD_RELPATH SHARE_FUNCTIONS_RELPATH

is_unixy_windows_build_machine() { [ -e /usr/bin/msys-2.0.dll ] || [ -e /usr/bin/cygwin1.dll ]; }
is_arg_windows_platform() {
    case $1 in windows_*) return 0 ;; dev) is_unixy_windows_build_machine ;; *) return 1 ;; esac
}
is_arg_linux_based_platform() { case $1 in linux_* | android_*) return 0 ;; *) return 1 ;; esac; }
is_arg_darwin_based_platform() { case $1 in darwin_*) return 0 ;; *) return 1 ;; esac; }

autodetect_buildhost_arch() {
    case "$(uname -s)-$(uname -m)" in
        Linux-x86_64) BUILDHOST_ARCH=linux_x86_64 ;;
        Linux-aarch64) BUILDHOST_ARCH=linux_arm64 ;;
        Linux-i686 | Linux-i386) BUILDHOST_ARCH=linux_x86 ;;
        *) echo "FATAL: Unsupported build machine type obtained from 'uname -s' and 'uname -m': $(uname -s) and $(uname -m)" >&2; exit 1 ;;
    esac
}

autodetect_cpus() {
    if [ -z "${NUMCPUS:-}" ] || [ "$NUMCPUS" = 0 ]; then
        NUMCPUS=$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 1)
    fi
    [ "$NUMCPUS" -ge 1 ] || NUMCPUS=1
    export NUMCPUS
}

autodetect_system_path() {
    VELQ_SYSTEM_PATH=/usr/bin:/bin
    export VELQ_SYSTEM_PATH
}

compiler_clear_environment() {
    for _v in CC CXX CFLAGS CXXFLAGS AS ASFLAGS LD LDFLAGS LDLIBS AR MSVS_NAME MSVS_PATH MSVS_INC MSVS_LIB \
        MSVS_ML MSVS64_NAME MSVS64_PATH MSVS64_INC MSVS64_LIB MSVS64_ML MSVS_PREFERENCE INCLUDE LIB; do
        eval "$_v=''"
        # shellcheck disable=SC2163
        export "$_v"
    done
}

log_trace() {
    _rc=OFF
    if [ "${1:-}" = --return-error-code ]; then _rc=ON; shift; fi
    case $1 in
        rm | cp) ;;
        git | make | ocaml_configure | ocaml_make | */platform-opam-exec.sh) printf '[stand-in] %s\n' "$*" >&2 ;;
        *) printf '[stand-in] %s\n' "$1" >&2 ;;
    esac
    _status=0
    "$@" || _status=$?
    if [ "$_status" -ne 0 ]; then
        if [ "$_rc" = ON ] || [ "${LOG_TRACE_RETURN_ERROR_CODE:-}" = ON ]; then return "$_status"; fi
        printf 'FATAL: Command failed with exit code %s: %s\n' "$_status" "$*"
        exit "$_status"
    fi
}

escape_args_for_shell() {
    _out=
    for _a in "$@"; do
        _q=$(printf '%s' "$_a" | sed "s/'/'\"'\"'/g")
        _out="${_out:+$_out }'$_q'"
    done
    printf '%s' "$_out"
}

create_workdir() {
    _parent=${VELQ_TMP_PARENTDIR:-${TMPDIR:-/tmp}}
    install -d "$_parent"
    WORK=$(mktemp -d "$_parent/velqw.XXXXX")
    export WORK
}

system_tar() { log_trace env PATH=/usr/bin:/bin tar "$@"; }

downloadfile() {
    echo "FATAL: the stand-in library downloads nothing ($1)" >&2
    exit 107
}

export_binding() {
    autodetect_compiler_BINDINGS="${autodetect_compiler_BINDINGS:-}$1=$(escape_args_for_shell "$2") "
}

# autodetect_compiler [--post-transform FILE] [--sexp|--msvs-detect] OUTPUT
# Launcher form only: the system compiler of a Linux machine.
autodetect_compiler() {
    _post=
    if [ "$1" = --post-transform ]; then _post=$2; shift 2; fi
    case $1 in --sexp | --msvs-detect) echo "stand-in: only the launcher form" >&2; exit 107 ;; esac
    _out=$1
    CC=$(command -v gcc || true)
    CXX=$(command -v g++ || true)
    AS=$(command -v as || true)
    LD=$(command -v ld || true)
    CFLAGS= CXXFLAGS= ASFLAGS= LDFLAGS= LDLIBS=
    case ${VELQ_TARGET_ABI:-} in
        linux_x86) CFLAGS=-m32 CXXFLAGS=-m32 ASFLAGS=--32 LDFLAGS=-melf_i386 ;;
        linux_x86_64) LDFLAGS=-melf_x86_64 ;;
    esac
    autodetect_compiler_BINDINGS=
    if [ -n "$_post" ]; then
        # shellcheck disable=SC1090
        . "$_post"
    fi
    {
        printf '#!/bin/sh\nset -euf\nexec env '
        for _v in CC CXX CFLAGS CXXFLAGS AS ASFLAGS LD LDFLAGS LDLIBS; do
            eval "_val=\${$_v}"
            printf '%s=%s ' "$_v" "$(escape_args_for_shell "$_val")"
        done
        printf '%s' "$autodetect_compiler_BINDINGS"
        printf '"$@"\n'
    } >"$_out.tmp"
    chmod +x "$_out.tmp"
    mv "$_out.tmp" "$_out"
}

# The reproducible build tree
_repro_dir() { printf '%s/%s/%s' "$DEPLOYDIR_UNIX" "$SHARE_REPRODUCIBLE_BUILD_RELPATH" "$BOOTSTRAPNAME"; }
install_reproducible_common() {
    install -d "$(_repro_dir)"
    install_reproducible_file .velqroot
    install_reproducible_file vendor/librt/unix/crossplatform-functions.sh
    install_reproducible_file vendor/librt/unix/_common_tool.sh
}
install_reproducible_file() {
    _to=$(_repro_dir)/$1
    install -d "$(dirname "$_to")"
    if [ -e "$_to" ] && [ "$(cd "$(dirname "$VELQDIR/$1")" && pwd -P)/$(basename "$1")" = "$(cd "$(dirname "$_to")" && pwd -P)/$(basename "$1")" ]; then
        return 0
    fi
    install "$VELQDIR/$1" "$_to"
}
install_reproducible_generated_file() {
    _to=$(_repro_dir)/$2
    install -d "$(dirname "$_to")"
    rm -f "$_to"
    install "$1" "$_to"
}
install_reproducible_readme() {
    install_reproducible_file "$1"
    sed "s|@@BOOTSTRAPDIR_UNIX@@|$SHARE_REPRODUCIBLE_BUILD_RELPATH/$BOOTSTRAPNAME/|g" "$VELQDIR/$1" >"$(_repro_dir)/README.md"
}
install_reproducible_system_packages() {
    _to=$(_repro_dir)/$1
    install -d "$(dirname "$_to")"
    dpkg-query -W -f '${Package}\n' >"${_to%.sh}.packagelist.txt" 2>/dev/null || true
    printf '#!/bin/sh\nset -euf\napt-get install -y $(cat "$(dirname "$0")/%s")\n' "$(basename "${_to%.sh}.packagelist.txt")" >"$_to"
    chmod 755 "$_to"
}
install_reproducible_script_with_args() {
    _script=$1
    shift
    case $_script in *.sh) ;; *) echo "FATAL: The run script $_script must end with .sh" >&2; exit 107 ;; esac
    install_reproducible_file "$_script"
    _noargs=$(_repro_dir)/${_script%.sh}-noargs.sh
    printf '#!/bin/sh\nset -euf\nexec %s %s "$@"\n' \
        "$(escape_args_for_shell "$SHARE_REPRODUCIBLE_BUILD_RELPATH/$BOOTSTRAPNAME/$_script")" \
        "$(escape_args_for_shell "$@")" >"$_noargs"
    chmod 755 "$_noargs"
}
