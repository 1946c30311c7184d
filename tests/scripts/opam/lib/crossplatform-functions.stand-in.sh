#!/bin/sh
# A minimal stand-in of the shell function library, used by the opam script
# tests only while the scripts tree does not carry the real library yet: the
# functions the opam scripts call, for a Linux machine without cygpath.

SHARE_OCAML_OPAM_REPO_RELPATH=share/velq/repro
SHARE_REPRODUCIBLE_BUILD_RELPATH=share/velq/repro
SHARE_FUNCTIONS_RELPATH=share/velq/functions
export SHARE_OCAML_OPAM_REPO_RELPATH SHARE_REPRODUCIBLE_BUILD_RELPATH SHARE_FUNCTIONS_RELPATH

is_msys2_msys_build_machine() { return 1; }
is_cygwin_build_machine() { return 1; }
is_unixy_windows_build_machine() { return 1; }
is_macos_build_machine() { return 1; }
is_arg_windows_platform() {
    case "$1" in windows_*) return 0 ;; *) return 1 ;; esac
}
is_arg_linux_based_platform() {
    case "$1" in linux_* | android_* | dev) return 0 ;; *) return 1 ;; esac
}
disambiguate_filesystem_paths() { :; }

autodetect_posix_shell() {
    if [ -n "${VELQ_POSIX_SHELL:-}" ] && [ -n "${VELQ_HOST_POSIX_SHELL:-}" ]; then return 0; fi
    for autodetect_posix_shell_S in /usr/bin/dash /bin/dash; do
        if [ -x "$autodetect_posix_shell_S" ]; then
            VELQ_POSIX_SHELL=$autodetect_posix_shell_S
            VELQ_HOST_POSIX_SHELL=$autodetect_posix_shell_S
            export VELQ_POSIX_SHELL VELQ_HOST_POSIX_SHELL
            return 0
        fi
    done
    VELQ_POSIX_SHELL=/bin/sh VELQ_HOST_POSIX_SHELL=/bin/sh
    export VELQ_POSIX_SHELL VELQ_HOST_POSIX_SHELL
}

set_velqparenthomedir() {
    if [ -n "${LOCALAPPDATA:-}" ]; then
        VELQPARENTHOME_BUILDHOST=$LOCALAPPDATA/Programs/VelQ
    else
        VELQPARENTHOME_BUILDHOST=${XDG_DATA_HOME:-$HOME/.local/share}/velq
    fi
    export VELQPARENTHOME_BUILDHOST
}
set_default_velqnativedir() {
    if [ -n "${LOCALAPPDATA:-}" ]; then
        VELQNATIVEDIR_BUILDHOST=$LOCALAPPDATA/Programs/VelQNative
    else
        VELQNATIVEDIR_BUILDHOST=${XDG_DATA_HOME:-$HOME/.local/share}/velq-native
    fi
}

autodetect_velqvars() {
    set_velqparenthomedir
    set_default_velqnativedir
    VELQHOME_UNIX=$VELQNATIVEDIR_BUILDHOST
    VELQHOME_BUILDHOST=$VELQNATIVEDIR_BUILDHOST
    VELQVERSION=2.1.1
    if [ -e "$VELQPARENTHOME_BUILDHOST/velqvars.sh" ]; then
        # shellcheck disable=SC1091
        . "$VELQPARENTHOME_BUILDHOST/velqvars.sh"
        VELQHOME_UNIX=${OmbrixOCamlHome:-$VELQHOME_UNIX}
        VELQHOME_BUILDHOST=$VELQHOME_UNIX
    fi
    return 0
}

autodetect_withvelqexe() {
    if [ -z "${WITHVELQEXE_BUILDHOST:-}" ]; then
        if [ -n "${KORVO_NOABI_DIR:-}" ]; then
            WITHVELQEXE_BUILDHOST=$KORVO_NOABI_DIR/velqexe/bin/with-velq
        else
            autodetect_velqvars || return 1
            WITHVELQEXE_BUILDHOST=$VELQHOME_BUILDHOST/bin/with-velq
        fi
    fi
    WITHVELQEXE_DOS83_OR_BUILDHOST=$WITHVELQEXE_BUILDHOST
    if [ ! -e "$WITHVELQEXE_BUILDHOST" ]; then return 1; fi
    if [ ! -x "$WITHVELQEXE_BUILDHOST" ]; then return 2; fi
    return 0
}

autodetect_system_path() {
    VELQ_SYSTEM_PATH=/usr/bin:/bin
    export VELQ_SYSTEM_PATH
}
autodetect_system_path_with_git_before_usr_bin() {
    autodetect_system_path
}

autodetect_system_binaries() {
    for autodetect_system_binaries_T in mv chmod uname env awk sed comm install rm sort cat stat grep tr; do
        autodetect_system_binaries_V=VELQSYS_$(printf '%s' "$autodetect_system_binaries_T" | tr '[:lower:]' '[:upper:]')
        if [ -x "/usr/bin/$autodetect_system_binaries_T" ]; then
            eval "$autodetect_system_binaries_V=/usr/bin/$autodetect_system_binaries_T"
        else
            eval "$autodetect_system_binaries_V=/bin/$autodetect_system_binaries_T"
        fi
        eval "export $autodetect_system_binaries_V"
    done
}

autodetect_cpus() {
    NUMCPUS=${NUMCPUS:-0}
    if [ "$NUMCPUS" -lt 1 ]; then NUMCPUS=$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 1); fi
    export NUMCPUS
}

cmake_flag_on() {
    case "${1:-}" in
        1 | ON | On | on | YES | Yes | yes | TRUE | True | true | Y | y | [1-9]*) return 0 ;;
        *) return 1 ;;
    esac
}

try_iso8601_timestamp() { date -u -Iseconds; }

log_trace() {
    log_trace_RETURN=OFF
    if [ "${1:-}" = --return-error-code ]; then
        log_trace_RETURN=ON
        shift
    fi
    printf '[%s] + %s\n' "$(try_iso8601_timestamp)" "$*" >&2
    log_trace_STATUS=0
    "$@" || log_trace_STATUS=$?
    if [ "$log_trace_STATUS" -ne 0 ]; then
        if [ "$log_trace_RETURN" = ON ] || [ "${LOG_TRACE_RETURN_ERROR_CODE:-}" = ON ]; then
            return "$log_trace_STATUS"
        fi
        printf 'FATAL: Command failed with exit code %s: %s\n' "$log_trace_STATUS" "$*"
        exit "$log_trace_STATUS"
    fi
}

log_shell() {
    autodetect_posix_shell
    "$VELQ_POSIX_SHELL" -euf "$@"
}

sha256compute() { sha256sum "$1" | awk '{ print $1 }'; }
cachekey_for_filename() { sha256compute "$1" | cut -c1-10; }

escape_arg_as_ocaml_string() {
    printf '%s' "$1" | sed 's/\\/\\\\/g; s/"/\\"/g'
}

buildhost_pathize() {
    case "$1" in
        /*) buildhost_pathize_RETVAL=$1 ;;
        *) buildhost_pathize_RETVAL=$PWD/$1 ;;
    esac
    buildhost_pathize_RETVAL=${buildhost_pathize_RETVAL%/}
}

validate_and_explore_ocamlhome() {
    validate_and_explore_ocamlhome_H=${1%/}
    if [ -x "$validate_and_explore_ocamlhome_H/bin/ocaml" ]; then
        VELQ_OCAMLHOME_BINDIR_UNIX=bin
    elif [ -x "$validate_and_explore_ocamlhome_H/usr/bin/ocaml" ]; then
        VELQ_OCAMLHOME_BINDIR_UNIX=usr/bin
    else
        printf "FATAL: The OCAMLHOME='%s' does not have a bin/ocaml, usr/bin/ocaml, bin/ocaml.exe or usr/bin/ocaml.exe\n" "$1" >&2
        exit 107
    fi
    VELQ_OCAMLHOME_UNIX=$validate_and_explore_ocamlhome_H
    VELQ_OCAMLHOME_ABSBINDIR_UNIX=$validate_and_explore_ocamlhome_H/$VELQ_OCAMLHOME_BINDIR_UNIX
    VELQ_OCAMLHOME_ABSBINDIR_BUILDHOST=$VELQ_OCAMLHOME_ABSBINDIR_UNIX
    VELQ_OCAMLHOME_ABSBINDIR_MIXED=$VELQ_OCAMLHOME_ABSBINDIR_UNIX
}

has_rsync() { command -v rsync >/dev/null 2>&1; }
spawn_rsync() { rsync "$@"; }

export_safe_tmpdir() {
    TMPDIR=$WORK TEMP=$WORK
    export TMPDIR TEMP
}

create_workdir() {
    create_workdir_PARENT=${VELQ_TMP_PARENTDIR:-${TMPDIR:-/tmp}}
    create_workdir_PARENT=${create_workdir_PARENT%/}
    mkdir -p "$create_workdir_PARENT"
    WORK=$(mktemp -d "$create_workdir_PARENT/velqw.XXXXX")
    export WORK
}

create_system_launcher() {
    autodetect_posix_shell
    autodetect_system_path
    {
        printf '#!%s\nset -euf\n' "$VELQ_POSIX_SHELL"
        printf 'exec /usr/bin/env PATH="%s" "$@"\n' "$VELQ_SYSTEM_PATH"
    } >"$1.tmp"
    chmod +x "$1.tmp"
    mv "$1.tmp" "$1"
}

autodetect_compiler() {
    autodetect_posix_shell
    {
        printf '#!%s\nset -euf\n' "$VELQ_POSIX_SHELL"
        printf 'exec /usr/bin/env CC=gcc CXX=g++ AS=as LD=ld "$@"\n'
    } >"$1.tmp"
    chmod +x "$1.tmp"
    mv "$1.tmp" "$1"
}
