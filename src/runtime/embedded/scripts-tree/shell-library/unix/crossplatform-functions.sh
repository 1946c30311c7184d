#!/bin/sh
# crossplatform-functions.sh: the POSIX shell function library of VelQ.
#
# Every embedded script sources it first, and with-velq builds its compiler
# detection script from it (this text followed by a call of
# autodetect_compiler). Sourcing it only defines functions, sets the build
# settings and constants below and exports three of the constants.
#
# Conventions:
# - A function's private variables carry the function's name as prefix
#   (POSIX sh has no `local`); results are named global variables.
# - Paths named ..._UNIX are in the form MSYS2 or Cygwin sees; paths named
#   ..._BUILDHOST are in the host's own form (the Windows form wherever
#   /usr/bin/cygpath is executable).
# - The functions work with and without errexit, nounset and noglob: where a
#   step fails and the script cannot go on, the function ends the script
#   itself, with 107 for configuration and environment errors and otherwise
#   with the status of the failing command.
# - Files written for another program to read go to "<file>.tmp" first and
#   are then moved over the file, so a reader never sees half a file.
#
# shellcheck disable=SC2034 # results are global variables read by the scripts that source this file

# ---------------------------------------------------------------------------
# Build settings

# The Cygwin package tool that a reproducible tree's system package script
# downloads and runs, and the SHA-256 the download must have. The script
# refuses to run a download with another digest, and refuses to download at
# all while no digest is pinned.
VELQ_CYGWIN_PACKAGE_TOOL_URL='https://raw.githubusercontent.com/transcode-open/apt-cyg/master/apt-cyg'
VELQ_CYGWIN_PACKAGE_TOOL_SHA256=''
# Where the Git Bash package script sends the user for Git for Windows.
VELQ_GIT_FOR_WINDOWS_URL='https://gitforwindows.org/'

# ---------------------------------------------------------------------------
# Constants

SHARE_OCAML_OPAM_REPO_RELPATH=share/velq/repro
SHARE_REPRODUCIBLE_BUILD_RELPATH=share/velq/repro
SHARE_FUNCTIONS_RELPATH=share/velq/functions
export SHARE_OCAML_OPAM_REPO_RELPATH SHARE_REPRODUCIBLE_BUILD_RELPATH SHARE_FUNCTIONS_RELPATH

# ---------------------------------------------------------------------------
# Private helpers (prefix crossplat_)

# crossplat_fatal STATUS LINE...: prints the lines on standard error and ends
# the script with STATUS.
crossplat_fatal() {
    crossplat_fatal_STATUS=$1
    shift
    for crossplat_fatal_LINE in "$@"; do
        printf '%s\n' "$crossplat_fatal_LINE" >&2
    done
    exit "$crossplat_fatal_STATUS"
}

crossplat_has_cygpath() {
    [ -x /usr/bin/cygpath ]
}

# Path forms. Without cygpath every form is the path itself.
crossplat_unix() {
    if crossplat_has_cygpath; then /usr/bin/cygpath -au "$1"; else printf '%s\n' "$1"; fi
}
crossplat_buildhost() {
    if crossplat_has_cygpath; then /usr/bin/cygpath -aw "$1"; else printf '%s\n' "$1"; fi
}
crossplat_mixed() {
    if crossplat_has_cygpath; then /usr/bin/cygpath -am "$1"; else printf '%s\n' "$1"; fi
}
# The DOS 8.3 form: a Windows path without spaces.
crossplat_dos83() {
    if crossplat_has_cygpath; then /usr/bin/cygpath -ad "$1"; else printf '%s\n' "$1"; fi
}
# The separator of host-form paths.
crossplat_buildhost_sep() {
    if crossplat_has_cygpath; then crossplat_buildhost_sep_RETVAL="\\"; else crossplat_buildhost_sep_RETVAL=/; fi
}

# crossplat_replace TEXT OLD NEW: crossplat_replace_RETVAL is TEXT with every
# occurrence of OLD (taken literally) replaced by NEW. No subshell, so
# trailing line feeds survive.
crossplat_replace() {
    crossplat_replace_REST=$1
    crossplat_replace_RETVAL=
    if [ -z "$2" ]; then
        crossplat_replace_RETVAL=$1
        return 0
    fi
    while :; do
        case $crossplat_replace_REST in
            *"$2"*)
                crossplat_replace_RETVAL=$crossplat_replace_RETVAL${crossplat_replace_REST%%"$2"*}$3
                crossplat_replace_REST=${crossplat_replace_REST#*"$2"}
                ;;
            *)
                crossplat_replace_RETVAL=$crossplat_replace_RETVAL$crossplat_replace_REST
                return 0
                ;;
        esac
    done
}

# crossplat_quote WORD: crossplat_quote_RETVAL is the word in single quotes,
# each ' written as '\'', which dash and bash both read back unchanged.
crossplat_quote() {
    crossplat_replace "$1" "'" "'\\''"
    crossplat_quote_RETVAL="'$crossplat_replace_RETVAL'"
}

# crossplat_sexp_string TEXT: crossplat_sexp_string_RETVAL is the text as a
# quoted S-expression atom (backslashes doubled, double quotes escaped).
crossplat_sexp_string() {
    crossplat_replace "$1" "\\" "\\\\"
    crossplat_replace "$crossplat_replace_RETVAL" '"' '\"'
    crossplat_sexp_string_RETVAL="\"$crossplat_replace_RETVAL\""
}

# The numeric trace level (0 when unset or not a number).
crossplat_trace_level() {
    case ${VELQ_BUILD_TRACE_LEVEL:-} in
        '' | *[!0-9]*) crossplat_trace_level_RETVAL=0 ;;
        *) crossplat_trace_level_RETVAL=$VELQ_BUILD_TRACE_LEVEL ;;
    esac
}

crossplat_tracing() {
    [ "${VELQ_BUILD_TRACE:-OFF}" = ON ]
}

# crossplat_commit TMP FILE [MODE]: makes TMP executable (or MODE) and moves
# it over FILE; a failure ends the script with the failing status.
crossplat_commit() {
    crossplat_commit_STATUS=0
    chmod "${3:-+x}" "$1" || crossplat_commit_STATUS=$?
    if [ "$crossplat_commit_STATUS" -eq 0 ]; then
        mv -f "$1" "$2" || crossplat_commit_STATUS=$?
    fi
    if [ "$crossplat_commit_STATUS" -ne 0 ]; then
        crossplat_fatal "$crossplat_commit_STATUS" "FATAL: Could not put $2 in place"
    fi
}

# crossplat_copy SRC DST MODE: copies through DST.tmp.
crossplat_copy() {
    crossplat_copy_STATUS=0
    cp "$1" "$2.tmp" || crossplat_copy_STATUS=$?
    if [ "$crossplat_copy_STATUS" -ne 0 ]; then
        rm -f "$2.tmp"
        crossplat_fatal "$crossplat_copy_STATUS" "FATAL: Could not copy $1 to $2"
    fi
    crossplat_commit "$2.tmp" "$2" "$3"
}

crossplat_write_failed() {
    crossplat_fatal "$1" "FATAL: Could not write $2"
}

# crossplat_mkdir DIR: creates DIR and its parents or ends the script.
crossplat_mkdir() {
    crossplat_mkdir_STATUS=0
    mkdir -p "$1" || crossplat_mkdir_STATUS=$?
    if [ "$crossplat_mkdir_STATUS" -ne 0 ]; then
        crossplat_fatal "$crossplat_mkdir_STATUS" "FATAL: Could not create the directory $1"
    fi
}

# crossplat_first_line FILE: crossplat_first_line_RETVAL is the file's first
# line without its line end (LF or CR LF). Status 1 when the file is empty,
# holds a NUL byte or its first line holds control characters.
crossplat_first_line() {
    crossplat_first_line_RETVAL=
    [ -s "$1" ] || return 1
    if [ "$(tr -d '\000' <"$1" | wc -c)" -ne "$(wc -c <"$1")" ]; then return 1; fi
    IFS= read -r crossplat_first_line_RETVAL <"$1" || [ -n "$crossplat_first_line_RETVAL" ] || return 1
    crossplat_first_line_RETVAL=${crossplat_first_line_RETVAL%"$(printf '\r')"}
    case $crossplat_first_line_RETVAL in
        '' | *[[:cntrl:]]*) return 1 ;;
    esac
    return 0
}

# crossplat_list_map LIST FROMSEP TOSEP FORM: crossplat_list_map_RETVAL is
# the list's non-empty entries, each converted to FORM (unix or buildhost),
# joined by TOSEP.
crossplat_list_map() {
    crossplat_list_map_REST=$1$2
    crossplat_list_map_RETVAL=
    while [ -n "$crossplat_list_map_REST" ]; do
        crossplat_list_map_ENTRY=${crossplat_list_map_REST%%"$2"*}
        crossplat_list_map_REST=${crossplat_list_map_REST#*"$2"}
        [ -n "$crossplat_list_map_ENTRY" ] || continue
        if [ "$4" = unix ]; then
            crossplat_list_map_ENTRY=$(crossplat_unix "$crossplat_list_map_ENTRY")
        else
            crossplat_list_map_ENTRY=$(crossplat_buildhost "$crossplat_list_map_ENTRY")
        fi
        crossplat_list_map_RETVAL=${crossplat_list_map_RETVAL:+$crossplat_list_map_RETVAL$3}$crossplat_list_map_ENTRY
    done
}

# crossplat_lookup PATHLIST NAME: prints the full path of NAME found on the
# Unix PATH list (status 1 when absent).
crossplat_lookup() {
    (
        PATH=$1
        command -v "$2"
    ) 2>/dev/null
}

# ---------------------------------------------------------------------------
# Machines and ABIs

is_msys2_msys_build_machine() {
    [ -e /usr/bin/msys-2.0.dll ] || return 1
    case ${MSYSTEM:-} in
        MSYS | MINGW64 | UCRT64 | CLANG64 | MINGW32 | CLANG32 | CLANGARM64) return 0 ;;
    esac
    return 1
}

is_cygwin_build_machine() {
    [ -e /usr/bin/cygwin1.dll ]
}

is_unixy_windows_build_machine() {
    is_msys2_msys_build_machine || is_cygwin_build_machine
}

is_macos_build_machine() {
    [ -x /usr/bin/uname ] && [ "$(/usr/bin/uname -s)" = Darwin ]
}

is_arg_windows_platform() {
    case $1 in
        windows_x86 | windows_x86_64 | windows_arm32 | windows_arm64) return 0 ;;
        dev) is_unixy_windows_build_machine ;;
        *) return 1 ;;
    esac
}

is_arg_linux_based_platform() {
    case $1 in
        linux_* | android_*) return 0 ;;
        dev)
            autodetect_buildhost_arch
            case $BUILDHOST_ARCH in linux_*) return 0 ;; esac
            return 1
            ;;
        *) return 1 ;;
    esac
}

is_arg_darwin_based_platform() {
    case $1 in
        darwin_*) return 0 ;;
        dev) is_macos_build_machine ;;
        *) return 1 ;;
    esac
}

# The ABI names the functions know: the four Windows ones, the Linux and
# Darwin ones, any "android_" one and "dev" (this machine).
crossplat_is_known_abi() {
    case $1 in
        windows_x86 | windows_x86_64 | windows_arm32 | windows_arm64) return 0 ;;
        linux_arm32v6 | linux_arm32v7 | linux_arm64 | linux_x86 | linux_x86_64) return 0 ;;
        darwin_arm64 | darwin_x86_64 | dev) return 0 ;;
        android_?*) return 0 ;;
    esac
    return 1
}

autodetect_buildhost_arch() {
    autodetect_system_binaries
    autodetect_buildhost_arch_SYSTEM=$("$VELQSYS_UNAME" -s 2>/dev/null) || autodetect_buildhost_arch_SYSTEM=
    autodetect_buildhost_arch_MACHINE=$("$VELQSYS_UNAME" -m 2>/dev/null) || autodetect_buildhost_arch_MACHINE=
    case $autodetect_buildhost_arch_SYSTEM-$autodetect_buildhost_arch_MACHINE in
        Linux-armv7*) BUILDHOST_ARCH=linux_arm32v7 ;;
        Linux-armv6* | Linux-arm) BUILDHOST_ARCH=linux_arm32v6 ;;
        Linux-aarch64 | Linux-arm64 | Linux-armv8*) BUILDHOST_ARCH=linux_arm64 ;;
        Linux-i386 | Linux-i686) BUILDHOST_ARCH=linux_x86 ;;
        Linux-x86_64) BUILDHOST_ARCH=linux_x86_64 ;;
        Darwin-arm64) BUILDHOST_ARCH=darwin_arm64 ;;
        Darwin-x86_64) BUILDHOST_ARCH=darwin_x86_64 ;;
        *-i386 | *-i686)
            is_unixy_windows_build_machine || autodetect_buildhost_arch_unsupported
            BUILDHOST_ARCH=windows_x86
            ;;
        *-x86_64)
            is_unixy_windows_build_machine || autodetect_buildhost_arch_unsupported
            BUILDHOST_ARCH=windows_x86_64
            ;;
        *) autodetect_buildhost_arch_unsupported ;;
    esac
}

autodetect_buildhost_arch_unsupported() {
    crossplat_fatal 1 "FATAL: Unsupported build machine type obtained from 'uname -s' and 'uname -m': $autodetect_buildhost_arch_SYSTEM and $autodetect_buildhost_arch_MACHINE"
}

disambiguate_filesystem_paths() {
    if is_msys2_msys_build_machine; then
        MSYS2_ARG_CONV_EXCL='*'
        export MSYS2_ARG_CONV_EXCL
    fi
}

# crossplat_decimal TEXT: crossplat_decimal_RETVAL is TEXT as a decimal
# integer (an optional "-" and digits; leading zeros are not octal). Status 1
# when TEXT is no such number, or has more than 9 digits: every shell's
# arithmetic and every program handed it (make's -j, a C int) reads those.
crossplat_decimal() {
    crossplat_decimal_SIGN=
    crossplat_decimal_DIGITS=$1
    case $1 in
        -*)
            crossplat_decimal_SIGN=-
            crossplat_decimal_DIGITS=${1#-}
            ;;
    esac
    case $crossplat_decimal_DIGITS in
        '' | *[!0-9]*) return 1 ;;
    esac
    while :; do
        case $crossplat_decimal_DIGITS in
            0?*) crossplat_decimal_DIGITS=${crossplat_decimal_DIGITS#0} ;;
            *) break ;;
        esac
    done
    if [ "${#crossplat_decimal_DIGITS}" -gt 9 ]; then
        return 1
    fi
    crossplat_decimal_RETVAL=$crossplat_decimal_SIGN$crossplat_decimal_DIGITS
}

# autodetect_cpus: NUMCPUS as given, or the count detected when it is unset,
# empty or 0; a value that is no number or out of range gets a warning and
# the count detected.
autodetect_cpus() {
    autodetect_cpus_VALUE=0
    autodetect_cpus_REFUSED=OFF
    if crossplat_decimal "${NUMCPUS:-}"; then
        autodetect_cpus_VALUE=$crossplat_decimal_RETVAL
    elif [ -n "${NUMCPUS:-}" ]; then
        autodetect_cpus_REFUSED=ON
    fi
    if [ "$autodetect_cpus_VALUE" -eq 0 ]; then
        if crossplat_decimal "${NUMBER_OF_PROCESSORS:-}"; then
            autodetect_cpus_VALUE=$crossplat_decimal_RETVAL
        elif crossplat_decimal "$(getconf _NPROCESSORS_ONLN 2>/dev/null)"; then
            autodetect_cpus_VALUE=$crossplat_decimal_RETVAL
        elif crossplat_decimal "$(nproc --all 2>/dev/null)"; then
            autodetect_cpus_VALUE=$crossplat_decimal_RETVAL
        else
            autodetect_cpus_VALUE=1
        fi
    fi
    if [ "$autodetect_cpus_VALUE" -lt 1 ]; then autodetect_cpus_VALUE=1; fi
    if [ "$autodetect_cpus_REFUSED" = ON ]; then
        printf "WARNING: NUMCPUS='%s' is not a whole number of at most 9 digits; using the %s CPUs detected instead\n" "$NUMCPUS" "$autodetect_cpus_VALUE" >&2
    fi
    NUMCPUS=$autodetect_cpus_VALUE
    export NUMCPUS
}

# ---------------------------------------------------------------------------
# Tools and shells

autodetect_system_binaries_one() {
    eval "autodetect_system_binaries_one_VALUE=\${$1:-}"
    if [ -z "$autodetect_system_binaries_one_VALUE" ]; then
        if [ -x "/usr/bin/$2" ]; then
            autodetect_system_binaries_one_VALUE=/usr/bin/$2
        elif [ -x "/bin/$2" ] || [ "${3:-}" != optional ]; then
            autodetect_system_binaries_one_VALUE=/bin/$2
        fi
        eval "$1=\$autodetect_system_binaries_one_VALUE"
    fi
    export "${1?}"
}

autodetect_system_binaries() {
    autodetect_system_binaries_one VELQSYS_MV mv
    autodetect_system_binaries_one VELQSYS_CHMOD chmod
    autodetect_system_binaries_one VELQSYS_UNAME uname
    autodetect_system_binaries_one VELQSYS_ENV env
    autodetect_system_binaries_one VELQSYS_AWK awk
    autodetect_system_binaries_one VELQSYS_SED sed
    autodetect_system_binaries_one VELQSYS_COMM comm
    autodetect_system_binaries_one VELQSYS_INSTALL install
    autodetect_system_binaries_one VELQSYS_RM rm
    autodetect_system_binaries_one VELQSYS_SORT sort
    autodetect_system_binaries_one VELQSYS_CAT cat
    autodetect_system_binaries_one VELQSYS_STAT stat
    autodetect_system_binaries_one VELQSYS_GREP grep
    autodetect_system_binaries_one VELQSYS_CURL curl optional
    autodetect_system_binaries_one VELQSYS_WGET wget optional
    autodetect_system_binaries_one VELQSYS_TR tr
}

autodetect_posix_shell() {
    if [ -n "${VELQ_POSIX_SHELL:-}" ] && [ -n "${VELQ_HOST_POSIX_SHELL:-}" ]; then
        return 0
    fi
    VELQ_POSIX_SHELL=/bin/sh
    for autodetect_posix_shell_CANDIDATE in /usr/bin/dash.exe /usr/bin/dash /bin/dash.exe /bin/dash /bin/sh.exe; do
        if [ -e "$autodetect_posix_shell_CANDIDATE" ]; then
            VELQ_POSIX_SHELL=$autodetect_posix_shell_CANDIDATE
            break
        fi
    done
    VELQ_HOST_POSIX_SHELL=$(crossplat_buildhost "$VELQ_POSIX_SHELL")
}

autodetect_system_powershell() {
    autodetect_system_path
    VELQ_SYSTEM_POWERSHELL=$(crossplat_lookup "$VELQ_SYSTEM_PATH" pwsh) ||
        VELQ_SYSTEM_POWERSHELL=$(crossplat_lookup "$VELQ_SYSTEM_PATH" powershell) || {
        VELQ_SYSTEM_POWERSHELL=
        return 1
    }
}

system_powershell() {
    if ! autodetect_system_powershell; then
        crossplat_fatal 107 "FATAL: No pwsh or powershell available in the system PATH $VELQ_SYSTEM_PATH"
    fi
    log_trace "$VELQ_SYSTEM_POWERSHELL" "$@"
}

system_tar() {
    autodetect_system_path
    autodetect_system_binaries
    log_trace "$VELQSYS_ENV" PATH="$VELQ_SYSTEM_PATH" tar "$@"
}

has_rsync() {
    command -v rsync >/dev/null 2>&1
}

spawn_rsync() {
    if [ -t 1 ] && [ "${CI:-}" != true ]; then
        spawn_rsync_PROGRESS=
        if [ -n "${WORK:-}" ] && [ -d "$WORK" ]; then
            spawn_rsync_TRIAL=$WORK/rsync-trial
            if mkdir -p "$spawn_rsync_TRIAL/from" "$spawn_rsync_TRIAL/to" &&
                rsync -a --info=progress2 "$spawn_rsync_TRIAL/from/" "$spawn_rsync_TRIAL/to/" >/dev/null 2>&1; then
                spawn_rsync_PROGRESS=--info=progress2
            fi
            rm -rf "$spawn_rsync_TRIAL"
        fi
        if [ -n "$spawn_rsync_PROGRESS" ]; then
            rsync "$spawn_rsync_PROGRESS" --human-readable "$@"
        else
            rsync --human-readable "$@"
        fi
    else
        rsync "$@"
    fi
}

# ---------------------------------------------------------------------------
# Installation variables and directories

set_velqparenthomedir() {
    if [ -n "${LOCALAPPDATA:-}" ]; then
        crossplat_buildhost_sep
        VELQPARENTHOME_BUILDHOST=$LOCALAPPDATA${crossplat_buildhost_sep_RETVAL}Programs${crossplat_buildhost_sep_RETVAL}VelQ
    else
        VELQPARENTHOME_BUILDHOST=${XDG_DATA_HOME:-${HOME:-}/.local/share}/velq
    fi
}

set_default_velqnativedir() {
    if [ -n "${LOCALAPPDATA:-}" ]; then
        crossplat_buildhost_sep
        VELQNATIVEDIR_BUILDHOST=$LOCALAPPDATA${crossplat_buildhost_sep_RETVAL}Programs${crossplat_buildhost_sep_RETVAL}VelQNative
    elif is_macos_build_machine; then
        VELQNATIVEDIR_BUILDHOST=${HOME:-}/Applications/VelQNative
    else
        VELQNATIVEDIR_BUILDHOST=${XDG_DATA_HOME:-${HOME:-}/.local/share}/velq-native
    fi
}

# autodetect_velqvars_remember NAME: keeps whether the environment variable
# was set and its value, under autodetect_velqvars_SET_<NAME> and _ENV_<NAME>.
autodetect_velqvars_remember() {
    eval "autodetect_velqvars_SET_$1=\${$1+set}"
    eval "autodetect_velqvars_ENV_$1=\${$1:-}"
}

# autodetect_velqvars_restore NAME: gives the variable its environment state
# back, so that what the file assigned does not leak into the caller.
autodetect_velqvars_restore() {
    eval "autodetect_velqvars_restore_SET=\$autodetect_velqvars_SET_$1"
    if [ -n "$autodetect_velqvars_restore_SET" ]; then
        eval "$1=\$autodetect_velqvars_ENV_$1"
    else
        unset "$1"
    fi
}

autodetect_velqvars() {
    VELQPARENTHOME_BUILDHOST=
    VELQVERSION=
    VELQHOME_UNIX=
    VELQHOME_BUILDHOST=
    VELQBINPATHS_UNIX=
    VELQBINPATHS_BUILDHOST=
    VELQMSYS2DIR_BUILDHOST=

    for autodetect_velqvars_NAME in OmbrixOCamlVarsVersion OmbrixOCamlHome OmbrixOCamlBinaryPaths \
        OmbrixOCamlDeploymentId OmbrixOCamlVersion OmbrixOCamlMSYS2Dir; do
        autodetect_velqvars_remember "$autodetect_velqvars_NAME"
    done
    autodetect_velqvars_FORCE=${OmbrixOCamlForceDefaults:-0}

    set_velqparenthomedir
    autodetect_velqvars_FILE=$(crossplat_unix "$VELQPARENTHOME_BUILDHOST")/velqvars.sh
    if [ "$autodetect_velqvars_FORCE" = 0 ] && [ -f "$autodetect_velqvars_FILE" ]; then
        autodetect_posix_shell
        if ! "$VELQ_POSIX_SHELL" -n "$autodetect_velqvars_FILE" 2>/dev/null; then
            crossplat_fatal 107 "FATAL: The VelQ variables file $autodetect_velqvars_FILE is not a valid shell script"
        fi
        # shellcheck disable=SC1090 # the installation writes this file
        . "$autodetect_velqvars_FILE"
        autodetect_velqvars_VARSVERSION=${autodetect_velqvars_ENV_OmbrixOCamlVarsVersion:-${OmbrixOCamlVarsVersion:-}}
        autodetect_velqvars_HOME=${autodetect_velqvars_ENV_OmbrixOCamlHome:-${OmbrixOCamlHome:-}}
        autodetect_velqvars_BINPATHS=${autodetect_velqvars_ENV_OmbrixOCamlBinaryPaths:-${OmbrixOCamlBinaryPaths:-}}
        autodetect_velqvars_DEPLOYMENTID=${autodetect_velqvars_ENV_OmbrixOCamlDeploymentId:-${OmbrixOCamlDeploymentId:-}}
        autodetect_velqvars_VERSION=${autodetect_velqvars_ENV_OmbrixOCamlVersion:-${OmbrixOCamlVersion:-}}
        autodetect_velqvars_MSYS2DIR=${autodetect_velqvars_ENV_OmbrixOCamlMSYS2Dir:-${OmbrixOCamlMSYS2Dir:-}}
    else
        set_default_velqnativedir
        crossplat_buildhost_sep
        autodetect_velqvars_VARSVERSION=2
        autodetect_velqvars_HOME=$VELQNATIVEDIR_BUILDHOST
        autodetect_velqvars_BINPATHS="$VELQNATIVEDIR_BUILDHOST${crossplat_buildhost_sep_RETVAL}usr${crossplat_buildhost_sep_RETVAL}bin;$VELQNATIVEDIR_BUILDHOST${crossplat_buildhost_sep_RETVAL}bin"
        autodetect_velqvars_DEPLOYMENTID=default-592592597
        autodetect_velqvars_VERSION=2.1.1
        autodetect_velqvars_MSYS2DIR=$autodetect_velqvars_ENV_OmbrixOCamlMSYS2Dir
    fi
    for autodetect_velqvars_NAME in OmbrixOCamlVarsVersion OmbrixOCamlHome OmbrixOCamlBinaryPaths \
        OmbrixOCamlDeploymentId OmbrixOCamlVersion OmbrixOCamlMSYS2Dir; do
        autodetect_velqvars_restore "$autodetect_velqvars_NAME"
    done

    if [ -z "$autodetect_velqvars_VARSVERSION" ] || [ -z "$autodetect_velqvars_HOME" ] ||
        [ -z "$autodetect_velqvars_BINPATHS" ] || [ -z "$autodetect_velqvars_DEPLOYMENTID" ] ||
        [ -z "$autodetect_velqvars_VERSION" ]; then
        return 1
    fi
    case $autodetect_velqvars_VARSVERSION in
        1 | 2) ;;
        *) crossplat_fatal 107 "FATAL: Only able to read VelQ variables version '1' and '2'. Instead VelQ variables for $autodetect_velqvars_VERSION were on version '$autodetect_velqvars_VARSVERSION'" ;;
    esac

    VELQVERSION=$autodetect_velqvars_VERSION
    VELQHOME_BUILDHOST=$(crossplat_buildhost "$autodetect_velqvars_HOME")
    VELQHOME_UNIX=$(crossplat_unix "$autodetect_velqvars_HOME")
    if is_unixy_windows_build_machine; then
        [ -n "$autodetect_velqvars_MSYS2DIR" ] || return 1
        VELQMSYS2DIR_BUILDHOST=$(crossplat_buildhost "$autodetect_velqvars_MSYS2DIR")
    fi
    crossplat_list_map "$autodetect_velqvars_BINPATHS" ';' : unix
    VELQBINPATHS_UNIX=$crossplat_list_map_RETVAL
    crossplat_list_map "$autodetect_velqvars_BINPATHS" ';' ';' buildhost
    VELQBINPATHS_BUILDHOST=$crossplat_list_map_RETVAL
    return 0
}

autodetect_ocaml_and_opam_home() {
    OCAMLHOME=
    OPAMHOME=
    autodetect_velqvars || return 0
    for autodetect_ocaml_and_opam_home_DIR in usr/bin bin; do
        for autodetect_ocaml_and_opam_home_EXE in ocaml ocaml.exe; do
            if [ -x "$VELQHOME_UNIX/$autodetect_ocaml_and_opam_home_DIR/$autodetect_ocaml_and_opam_home_EXE" ]; then
                OCAMLHOME=$VELQHOME_UNIX
            fi
        done
        for autodetect_ocaml_and_opam_home_EXE in opam opam.exe; do
            if [ -x "$VELQHOME_UNIX/$autodetect_ocaml_and_opam_home_DIR/$autodetect_ocaml_and_opam_home_EXE" ]; then
                OPAMHOME=$VELQHOME_UNIX
            fi
        done
    done
}

autodetect_withvelqexe() {
    if [ -z "${WITHVELQEXE_BUILDHOST:-}" ]; then
        if [ -n "${KORVO_NOABI_DIR:-}" ]; then
            autodetect_withvelqexe_DIR=$(crossplat_buildhost "$KORVO_NOABI_DIR")/velqexe/bin
        elif autodetect_velqvars; then
            autodetect_withvelqexe_DIR=$VELQHOME_BUILDHOST/bin
        else
            return 1
        fi
        if is_unixy_windows_build_machine; then
            crossplat_replace "$autodetect_withvelqexe_DIR/with-velq.exe" / "\\"
            WITHVELQEXE_BUILDHOST=$crossplat_replace_RETVAL
        else
            WITHVELQEXE_BUILDHOST=$autodetect_withvelqexe_DIR/with-velq
        fi
    fi
    if [ ! -x "$(crossplat_unix "$WITHVELQEXE_BUILDHOST")" ]; then
        return 2
    fi
    WITHVELQEXE_DOS83_OR_BUILDHOST=$(crossplat_dos83 "$WITHVELQEXE_BUILDHOST")
}

validate_and_explore_ocamlhome() {
    VELQ_OCAMLHOME_UNIX=$(crossplat_unix "$1")
    if [ -x "$VELQ_OCAMLHOME_UNIX/bin/ocaml" ] || [ -x "$VELQ_OCAMLHOME_UNIX/bin/ocaml.exe" ]; then
        VELQ_OCAMLHOME_BINDIR_UNIX=bin
    elif [ -x "$VELQ_OCAMLHOME_UNIX/usr/bin/ocaml" ] || [ -x "$VELQ_OCAMLHOME_UNIX/usr/bin/ocaml.exe" ]; then
        VELQ_OCAMLHOME_BINDIR_UNIX=usr/bin
    else
        crossplat_fatal 107 "FATAL: The OCAMLHOME='$1' does not have a bin/ocaml, usr/bin/ocaml, bin/ocaml.exe or usr/bin/ocaml.exe"
    fi
    VELQ_OCAMLHOME_ABSBINDIR_UNIX=$VELQ_OCAMLHOME_UNIX/$VELQ_OCAMLHOME_BINDIR_UNIX
    VELQ_OCAMLHOME_ABSBINDIR_BUILDHOST=$(crossplat_buildhost "$VELQ_OCAMLHOME_ABSBINDIR_UNIX")
    VELQ_OCAMLHOME_ABSBINDIR_MIXED=$(crossplat_mixed "$VELQ_OCAMLHOME_ABSBINDIR_UNIX")
}

# ---------------------------------------------------------------------------
# The system PATH

# crossplat_system_path GITFIRST: VELQ_SYSTEM_PATH, with git's directory
# after (OFF) or before (ON) the Unix directories.
crossplat_system_path() {
    crossplat_system_path_BASE=
    if is_unixy_windows_build_machine; then
        crossplat_system_path_PF=$(/usr/bin/cygpath -u -F 38)
        crossplat_system_path_SYS=$(/usr/bin/cygpath -u -S)
        crossplat_system_path_WIN=$(/usr/bin/cygpath -u -W)
        crossplat_system_path_BASE=$crossplat_system_path_PF/PowerShell/7:$crossplat_system_path_SYS:$crossplat_system_path_WIN
        crossplat_system_path_BASE=$crossplat_system_path_BASE:$crossplat_system_path_SYS/Wbem:$crossplat_system_path_SYS/WindowsPowerShell/v1.0:$crossplat_system_path_SYS/OpenSSH
        if is_msys2_msys_build_machine; then
            crossplat_system_path_UNIXDIRS=/usr/bin
        else
            crossplat_system_path_UNIXDIRS=/usr/bin:/bin
        fi
    else
        crossplat_system_path_UNIXDIRS=/usr/bin:/bin
        if [ -d /opt/rh ]; then
            for crossplat_system_path_N in 19 18 17 16 15 14 13 12 11 10 9 8 7 6 4; do
                if [ -d "/opt/rh/devtoolset-$crossplat_system_path_N" ]; then
                    crossplat_system_path_BASE=/opt/rh/devtoolset-$crossplat_system_path_N/root/usr/bin
                    break
                fi
            done
        fi
    fi

    crossplat_system_path_GITDIR=
    crossplat_system_path_GIT=$(command -v git 2>/dev/null) || crossplat_system_path_GIT=
    case $crossplat_system_path_GIT in
        */*)
            crossplat_system_path_GITDIR=${crossplat_system_path_GIT%/*}
            case $crossplat_system_path_GITDIR in
                /usr/bin | /bin | '') crossplat_system_path_GITDIR= ;;
                *)
                    crossplat_system_path_SHIMROOT=${crossplat_system_path_GITDIR%/*}
                    if [ -e "$crossplat_system_path_SHIMROOT/apps/git/current/cmd/git.exe" ]; then
                        crossplat_system_path_GITDIR=$crossplat_system_path_SHIMROOT/apps/git/current/cmd
                    fi
                    ;;
            esac
            ;;
    esac

    if [ -z "$crossplat_system_path_GITDIR" ]; then
        VELQ_SYSTEM_PATH=$crossplat_system_path_UNIXDIRS
    elif [ "$1" = ON ]; then
        VELQ_SYSTEM_PATH=$crossplat_system_path_GITDIR:$crossplat_system_path_UNIXDIRS
    else
        VELQ_SYSTEM_PATH=$crossplat_system_path_UNIXDIRS:$crossplat_system_path_GITDIR
    fi
    VELQ_SYSTEM_PATH=$VELQ_SYSTEM_PATH${crossplat_system_path_BASE:+:$crossplat_system_path_BASE}
    if autodetect_velqvars && [ -d "$VELQHOME_UNIX/bin" ]; then
        VELQ_SYSTEM_PATH=$VELQHOME_UNIX/bin:$VELQ_SYSTEM_PATH
    fi
    export VELQ_SYSTEM_PATH
}

autodetect_system_path() {
    crossplat_system_path OFF
}

autodetect_system_path_with_git_before_usr_bin() {
    crossplat_system_path ON
}

create_system_launcher() {
    autodetect_posix_shell
    autodetect_system_path
    autodetect_system_binaries
    crossplat_quote "$VELQSYS_ENV"
    create_system_launcher_ENV=$crossplat_quote_RETVAL
    if is_msys2_msys_build_machine; then
        create_system_launcher_ENV="$create_system_launcher_ENV --unset=PATH --unset=Path"
    fi
    crossplat_quote "$VELQ_SYSTEM_PATH"
    create_system_launcher_STATUS=0
    {
        printf '#!%s\n' "$VELQ_POSIX_SHELL"
        printf 'set -euf\n'
        printf 'exec %s PATH=%s "$@"\n' "$create_system_launcher_ENV" "$crossplat_quote_RETVAL"
    } >"$1.tmp" || create_system_launcher_STATUS=$?
    if [ "$create_system_launcher_STATUS" -ne 0 ]; then
        crossplat_write_failed "$create_system_launcher_STATUS" "$1.tmp"
    fi
    crossplat_commit "$1.tmp" "$1"
}

# ---------------------------------------------------------------------------
# CMake truth values and the compiler environment

cmake_flag_on() {
    case $1 in
        *-NOTFOUND) return 1 ;;
        ON | On | on | YES | Yes | yes | TRUE | True | true | Y | y | [1-9]*) return 0 ;;
    esac
    return 1
}

cmake_flag_off() {
    if cmake_flag_on "$1"; then return 1; fi
    return 0
}

cmake_flag_notfound() {
    case $1 in
        *-NOTFOUND) return 0 ;;
    esac
    return 1
}

compiler_clear_environment() {
    CC='' CXX='' CFLAGS='' CXXFLAGS='' AS='' ASFLAGS='' LD='' LDFLAGS='' LDLIBS='' AR=''
    MSVS_NAME='' MSVS_PATH='' MSVS_INC='' MSVS_LIB='' MSVS_ML=''
    MSVS64_NAME='' MSVS64_PATH='' MSVS64_INC='' MSVS64_LIB='' MSVS64_ML=''
    MSVS_PREFERENCE='' INCLUDE='' LIB=''
    export CC CXX CFLAGS CXXFLAGS AS ASFLAGS LD LDFLAGS LDLIBS AR
    export MSVS_NAME MSVS_PATH MSVS_INC MSVS_LIB MSVS_ML
    export MSVS64_NAME MSVS64_PATH MSVS64_INC MSVS64_LIB MSVS64_ML
    export MSVS_PREFERENCE INCLUDE LIB
}

# ---------------------------------------------------------------------------
# Logging

try_iso8601_timestamp() {
    date -u -Iseconds 2>/dev/null || TZ=UTC date
}

log_shell() {
    autodetect_posix_shell
    if crossplat_tracing; then
        printf '@+ %s %s\n' "$VELQ_POSIX_SHELL" "$*" >&2
        crossplat_trace_level
        if [ "$crossplat_trace_level_RETVAL" -ge 2 ] && [ -f "$1" ] && grep -qI '' "$1" 2>/dev/null; then
            sed 's/^/@+| /' "$1" >&2
            log_shell_FIRST=ON
            for log_shell_ARG in "$@"; do
                if [ "$log_shell_FIRST" = ON ]; then
                    log_shell_FIRST=OFF
                else
                    printf '@+: %s\n' "$log_shell_ARG" >&2
                fi
            done
        fi
        "$VELQ_POSIX_SHELL" -eufx "$@"
    else
        "$VELQ_POSIX_SHELL" -euf "$@"
    fi
}

# log_trace_run COMMAND...: runs the command and sets log_trace_run_STATUS.
# Under errexit the command runs in a subshell of its own that keeps
# errexit, so that a shell function given as the command still stops at
# its first failing step.
log_trace_run() {
    case $- in
        *e*)
            set +e
            (
                set -e
                "$@"
            )
            log_trace_run_STATUS=$?
            set -e
            ;;
        *)
            "$@"
            log_trace_run_STATUS=$?
            ;;
    esac
}

log_trace() {
    log_trace_RETURN=${LOG_TRACE_RETURN_ERROR_CODE:-OFF}
    if [ "${1:-}" = --return-error-code ]; then
        log_trace_RETURN=ON
        shift
    fi
    if crossplat_tracing; then
        printf '[%s] + %s\n' "$(try_iso8601_timestamp)" "$*" >&2
        if [ -f "$1" ] && [ -x "$1" ]; then
            log_trace_START=$(date +%s)
            log_trace_run "$@"
            log_trace_END=$(date +%s)
            printf '[%s] + %s took %ss\n' "$(try_iso8601_timestamp)" "$1" "$((log_trace_END - log_trace_START))" >&2
        else
            log_trace_run "$@"
        fi
    else
        case $1 in
            rm | cp) ;;
            git | make | ocaml_configure | ocaml_make | make_host | make_target | */platform-opam-exec.sh)
                printf '[%s] %s\n' "$(try_iso8601_timestamp)" "$*" >&2
                ;;
            *) printf '[%s] %s\n' "$(try_iso8601_timestamp)" "$1" >&2 ;;
        esac
        log_trace_run "$@"
    fi
    if [ "$log_trace_run_STATUS" -ne 0 ]; then
        if [ "$log_trace_RETURN" = ON ]; then
            return "$log_trace_run_STATUS"
        fi
        printf 'FATAL: Command failed with exit code %s: %s\n' "$log_trace_run_STATUS" "$*"
        exit "$log_trace_run_STATUS"
    fi
    return 0
}

# ---------------------------------------------------------------------------
# Checksums and downloads

# Finds the SHA-256 tool in the current shell, so that its absence ends the
# script rather than a command substitution.
crossplat_sha256_tool() {
    if command -v shasum >/dev/null 2>&1; then
        crossplat_sha256_tool_RETVAL=shasum
    elif command -v sha256sum >/dev/null 2>&1; then
        crossplat_sha256_tool_RETVAL=sha256sum
    elif command -v sha256 >/dev/null 2>&1; then
        crossplat_sha256_tool_RETVAL=sha256
    else
        crossplat_fatal 107 "FATAL: No sha256 checksum utility found"
    fi
}

sha256compute() {
    crossplat_sha256_tool
    # Read from standard input: the tools escape some file names in their
    # output.
    case $crossplat_sha256_tool_RETVAL in
        shasum) sha256compute_LINE=$(shasum -a 256 <"$1") || return ;;
        sha256sum) sha256compute_LINE=$(sha256sum <"$1") || return ;;
        sha256) sha256compute_LINE=$(sha256 -q <"$1") || return ;;
    esac
    printf '%s\n' "${sha256compute_LINE%% *}"
}

sha256check() {
    crossplat_sha256_tool
    sha256check_ACTUAL=$(sha256compute "$1" 2>/dev/null) || return 1
    sha256check_EXPECTED=$(printf '%s' "$2" | tr 'A-F' 'a-f')
    [ -n "$sha256check_EXPECTED" ] && [ "$sha256check_ACTUAL" = "$sha256check_EXPECTED" ]
}

cachekey_for_filename() {
    crossplat_sha256_tool
    cachekey_for_filename_SUM=$(sha256compute "$1") || return
    printf '%s\n' "${cachekey_for_filename_SUM%"${cachekey_for_filename_SUM#??????????}"}"
}

downloadfile() {
    downloadfile_URL=$1
    downloadfile_FILE=$2
    downloadfile_SUM=$3
    crossplat_sha256_tool
    if [ -e "$downloadfile_FILE" ]; then
        if sha256check "$downloadfile_FILE" "$downloadfile_SUM"; then
            return 0
        fi
        rm -f "$downloadfile_FILE" || exit
    fi
    autodetect_system_binaries
    if [ -n "$VELQSYS_CURL" ]; then
        if [ "${CI:-}" = true ]; then
            set -- "$VELQSYS_CURL" -L -s -o "$downloadfile_FILE.tmp" "$downloadfile_URL"
        else
            set -- "$VELQSYS_CURL" -L -o "$downloadfile_FILE.tmp" "$downloadfile_URL"
        fi
    elif [ -n "$VELQSYS_WGET" ]; then
        if [ "${CI:-}" = true ]; then
            set -- "$VELQSYS_WGET" -q -O "$downloadfile_FILE.tmp" "$downloadfile_URL"
        else
            set -- "$VELQSYS_WGET" -O "$downloadfile_FILE.tmp" "$downloadfile_URL"
        fi
    else
        crossplat_fatal 107 "No curl or wget available on the system paths"
    fi
    downloadfile_STATUS=0
    log_trace --return-error-code "$@" || downloadfile_STATUS=$?
    if [ "$downloadfile_STATUS" -ne 0 ]; then
        rm -f "$downloadfile_FILE.tmp"
        printf 'FATAL: Command failed with exit code %s: %s\n' "$downloadfile_STATUS" "$*"
        exit "$downloadfile_STATUS"
    fi
    if sha256check "$downloadfile_FILE.tmp" "$downloadfile_SUM"; then
        crossplat_commit "$downloadfile_FILE.tmp" "$downloadfile_FILE" u+w
    else
        rm -f "$downloadfile_FILE.tmp"
        crossplat_fatal 1 "FATAL: Encountered a corrupted or compromised download from $downloadfile_URL"
    fi
}

# ---------------------------------------------------------------------------
# Quoting

# Words made only of these characters need no quotes.
crossplat_quote_word() {
    case $1 in
        '' | *[!A-Za-z0-9_./:@%+,-]*)
            crossplat_quote "$1"
            crossplat_quote_word_RETVAL=$crossplat_quote_RETVAL
            ;;
        *) crossplat_quote_word_RETVAL=$1 ;;
    esac
}

escape_args_for_shell() {
    escape_args_for_shell_OUT=
    escape_args_for_shell_SEP=
    for escape_args_for_shell_WORD in "$@"; do
        crossplat_quote_word "$escape_args_for_shell_WORD"
        escape_args_for_shell_OUT=$escape_args_for_shell_OUT$escape_args_for_shell_SEP$crossplat_quote_word_RETVAL
        escape_args_for_shell_SEP=' '
    done
    printf '%s\n' "$escape_args_for_shell_OUT"
}

escape_string_for_shell() {
    crossplat_quote_word "$1"
    printf '%s\n' "$crossplat_quote_word_RETVAL"
}

escape_stdin_for_single_quote() {
    sed "s/'/'\"'\"'/g"
}

escape_arg_as_ocaml_string() {
    crossplat_replace "$1" "\\" "\\\\"
    crossplat_replace "$crossplat_replace_RETVAL" '"' '\"'
    printf '%s\n' "$crossplat_replace_RETVAL"
}

buildhost_pathize() {
    if crossplat_has_cygpath; then
        buildhost_pathize_RETVAL=$(/usr/bin/cygpath -aw "$1")
        while :; do
            case $buildhost_pathize_RETVAL in
                ?:\\) break ;;
                *\\) buildhost_pathize_RETVAL=${buildhost_pathize_RETVAL%\\} ;;
                *) break ;;
            esac
        done
    else
        case $1 in
            /*) buildhost_pathize_RETVAL=$1 ;;
            *) buildhost_pathize_RETVAL=$PWD/$1 ;;
        esac
        while :; do
            case $buildhost_pathize_RETVAL in
                / | [!/]*) break ;;
                */) buildhost_pathize_RETVAL=${buildhost_pathize_RETVAL%/} ;;
                *) break ;;
            esac
        done
    fi
}

replace_all() {
    crossplat_replace "$1" "$2" "$3"
    printf '%s\n' "$crossplat_replace_RETVAL"
}

change_suffix() {
    case $1 in
        *"$2")
            if [ -n "$2" ]; then
                printf '%s\n' "${1%"$2"}$3"
                return 0
            fi
            ;;
    esac
    printf '%s\n' "$1"
}

# ---------------------------------------------------------------------------
# Work directories

crossplat_tmp_parentdir() {
    if [ -n "${_CS_DARWIN_USER_TEMP_DIR:-}" ]; then
        crossplat_tmp_parentdir_RETVAL=$_CS_DARWIN_USER_TEMP_DIR
    elif [ -n "${TMPDIR:-}" ]; then
        crossplat_tmp_parentdir_RETVAL=${TMPDIR%/}
    elif [ -n "${TMP:-}" ]; then
        crossplat_tmp_parentdir_RETVAL=$TMP
    else
        crossplat_tmp_parentdir_RETVAL=/tmp
    fi
}

# crossplat_mktempdir PARENT NAME: crossplat_mktempdir_RETVAL is a new
# directory PARENT/NAME.XXXXX.
crossplat_mktempdir() {
    crossplat_mkdir "$1"
    crossplat_mktempdir_RETVAL=$(mktemp -d "$1/$2.XXXXX") || crossplat_mktempdir_RETVAL=
    if [ -z "$crossplat_mktempdir_RETVAL" ] || [ ! -d "$crossplat_mktempdir_RETVAL" ]; then
        crossplat_fatal 107 "FATAL: Could not create a work directory in $1"
    fi
}

create_workdir() {
    create_workdir_PARENT=${VELQ_TMP_PARENTDIR:-}
    if [ -z "$create_workdir_PARENT" ]; then
        crossplat_tmp_parentdir
        create_workdir_PARENT=$crossplat_tmp_parentdir_RETVAL
    fi
    crossplat_mktempdir "$create_workdir_PARENT" velqw
    WORK=$crossplat_mktempdir_RETVAL
}

export_safe_tmpdir() {
    TMPDIR=$(crossplat_dos83 "${WORK:?create_workdir first}")
    TEMP=$TMPDIR
    export TMPDIR TEMP
}

# ---------------------------------------------------------------------------
# Reproducible build tree: <DEPLOYDIR_UNIX>/share/velq/repro/<BOOTSTRAPNAME>,
# filled from the scripts directory VELQDIR.

crossplat_repro_tree() {
    if [ -z "${DEPLOYDIR_UNIX:-}" ] || [ -z "${BOOTSTRAPNAME:-}" ] || [ -z "${VELQDIR:-}" ]; then
        crossplat_fatal 107 "FATAL: DEPLOYDIR_UNIX, BOOTSTRAPNAME and VELQDIR must be set to install into a reproducible tree"
    fi
    crossplat_repro_tree_RETVAL=$DEPLOYDIR_UNIX/$SHARE_REPRODUCIBLE_BUILD_RELPATH/$BOOTSTRAPNAME
}

# crossplat_same_file A B: whether both name the same file (by identity where
# the shell can compare files, else by inode number).
crossplat_same_file() {
    [ -e "$1" ] && [ -e "$2" ] || return 1
    # shellcheck disable=SC3013 # used only after checking that this shell has -ef
    if [ / -ef / ] 2>/dev/null; then
        # shellcheck disable=SC3013 # as above
        [ "$1" -ef "$2" ]
        return
    fi
    crossplat_same_file_A=$(ls -di "$1") && crossplat_same_file_B=$(ls -di "$2") || return 1
    [ "${crossplat_same_file_A%% *}" = "${crossplat_same_file_B%% *}" ]
}

install_reproducible_common() {
    crossplat_repro_tree
    crossplat_mkdir "$crossplat_repro_tree_RETVAL"
    install_reproducible_file .velqroot
    install_reproducible_file vendor/librt/unix/crossplatform-functions.sh
    install_reproducible_file vendor/librt/unix/_common_tool.sh
}

install_reproducible_file() {
    crossplat_repro_tree
    install_reproducible_file_SRC=$VELQDIR/$1
    install_reproducible_file_DST=$crossplat_repro_tree_RETVAL/$1
    crossplat_mkdir "$(dirname "$install_reproducible_file_DST")"
    if crossplat_same_file "$install_reproducible_file_SRC" "$install_reproducible_file_DST"; then
        return 0
    fi
    crossplat_copy "$install_reproducible_file_SRC" "$install_reproducible_file_DST" 755
}

install_reproducible_generated_file() {
    crossplat_repro_tree
    install_reproducible_generated_file_DST=$crossplat_repro_tree_RETVAL/$2
    crossplat_mkdir "$(dirname "$install_reproducible_generated_file_DST")"
    rm -f "$install_reproducible_generated_file_DST" || exit
    crossplat_copy "$1" "$install_reproducible_generated_file_DST" 755
}

install_reproducible_readme() {
    install_reproducible_file "$1"
    install_reproducible_readme_README=$crossplat_repro_tree_RETVAL/README.md
    install_reproducible_readme_STATUS=0
    crossplat_replace_NEW="$SHARE_REPRODUCIBLE_BUILD_RELPATH/$BOOTSTRAPNAME/" awk '
        {
            line = $0; out = ""; old = "@@BOOTSTRAPDIR_UNIX@@"
            while ((i = index(line, old)) > 0) {
                out = out substr(line, 1, i - 1) ENVIRON["crossplat_replace_NEW"]
                line = substr(line, i + length(old))
            }
            print out line
        }' "$VELQDIR/$1" >"$install_reproducible_readme_README.tmp" || install_reproducible_readme_STATUS=$?
    if [ "$install_reproducible_readme_STATUS" -ne 0 ]; then
        crossplat_write_failed "$install_reproducible_readme_STATUS" "$install_reproducible_readme_README.tmp"
    fi
    crossplat_commit "$install_reproducible_readme_README.tmp" "$install_reproducible_readme_README" 644
}

install_reproducible_script_with_args() {
    case $1 in
        *.sh) ;;
        *) crossplat_fatal 107 "FATAL: The run script $1 must end with .sh" ;;
    esac
    install_reproducible_file "$1"
    install_reproducible_script_with_args_SCRIPT=$1
    shift
    install_reproducible_script_with_args_NOARGS=$crossplat_repro_tree_RETVAL/$(change_suffix "$install_reproducible_script_with_args_SCRIPT" .sh -noargs.sh)
    crossplat_quote "${install_reproducible_script_with_args_SCRIPT##*/}"
    install_reproducible_script_with_args_RUN="\"\$(dirname \"\$0\")\"/$crossplat_quote_RETVAL"
    crossplat_trace_level
    if crossplat_tracing && [ "$crossplat_trace_level_RETVAL" -ge 2 ]; then
        install_reproducible_script_with_args_RUN="bash -x $install_reproducible_script_with_args_RUN"
    fi
    if [ $# -gt 0 ]; then
        install_reproducible_script_with_args_RUN="$install_reproducible_script_with_args_RUN $(escape_args_for_shell "$@")"
    fi
    install_reproducible_script_with_args_STATUS=0
    {
        printf '#!/bin/sh\n'
        printf '# Runs %s with the arguments it was set up with.\n' "${install_reproducible_script_with_args_SCRIPT##*/}"
        printf 'set -euf\n'
        printf 'exec %s\n' "$install_reproducible_script_with_args_RUN"
    } >"$install_reproducible_script_with_args_NOARGS.tmp" || install_reproducible_script_with_args_STATUS=$?
    if [ "$install_reproducible_script_with_args_STATUS" -ne 0 ]; then
        crossplat_write_failed "$install_reproducible_script_with_args_STATUS" "$install_reproducible_script_with_args_NOARGS.tmp"
    fi
    crossplat_commit "$install_reproducible_script_with_args_NOARGS.tmp" "$install_reproducible_script_with_args_NOARGS" 755
}

# install_reproducible_system_packages_write FILE: writes standard input to
# FILE through FILE.tmp.
install_reproducible_system_packages_write() {
    install_reproducible_system_packages_write_STATUS=0
    cat >"$1.tmp" || install_reproducible_system_packages_write_STATUS=$?
    if [ "$install_reproducible_system_packages_write_STATUS" -ne 0 ]; then
        crossplat_write_failed "$install_reproducible_system_packages_write_STATUS" "$1.tmp"
    fi
    crossplat_commit "$1.tmp" "$1" "${2:-644}"
}

# install_reproducible_system_packages_list COMMAND...: the command's output
# becomes the package list; its failure ends the script.
install_reproducible_system_packages_list() {
    install_reproducible_system_packages_list_STATUS=0
    "$@" >"$install_reproducible_system_packages_LIST.tmp" || install_reproducible_system_packages_list_STATUS=$?
    if [ "$install_reproducible_system_packages_list_STATUS" -ne 0 ]; then
        rm -f "$install_reproducible_system_packages_LIST.tmp"
        crossplat_fatal "$install_reproducible_system_packages_list_STATUS" "FATAL: Could not list the system packages with $1"
    fi
    crossplat_commit "$install_reproducible_system_packages_LIST.tmp" "$install_reproducible_system_packages_LIST" 644
}

install_reproducible_system_packages_cygwin_list() {
    cygcheck -c -d | awk 'NR > 2 && NF > 0 { print $1 }'
}

install_reproducible_system_packages_dpkg_list() {
    dpkg-query -W -f '${db:Status-Abbrev} ${binary:Package}\n' | awk '$1 == "ii" { print $2 }'
}

install_reproducible_system_packages_rpm_list() {
    rpm -qa --qf '%{NAME}\n' | sort -u
}

install_reproducible_system_packages_brew_list() {
    if [ -n "${VELQ_REPRODUCIBLE_SYSTEM_BREWFILE:-}" ]; then
        cat "$VELQ_REPRODUCIBLE_SYSTEM_BREWFILE"
    else
        HOMEBREW_NO_AUTO_UPDATE=1 HOMEBREW_NO_ANALYTICS=1 HOMEBREW_NO_COLOR=1 HOMEBREW_NO_EMOJI=1 \
            brew bundle dump --file=-
    fi
}

install_reproducible_system_packages() {
    case $1 in
        *.sh) ;;
        *) crossplat_fatal 107 "FATAL: The system package script $1 must end with .sh" ;;
    esac
    crossplat_repro_tree
    install_reproducible_system_packages_SCRIPT=$crossplat_repro_tree_RETVAL/$1
    install_reproducible_system_packages_LIST=$crossplat_repro_tree_RETVAL/$(change_suffix "$1" .sh .packagelist.txt)
    crossplat_mkdir "$(dirname "$install_reproducible_system_packages_SCRIPT")"
    crossplat_quote "${install_reproducible_system_packages_LIST##*/}"
    # The script finds the list beside itself.
    install_reproducible_system_packages_Q="\"\$(dirname \"\$0\")\"/$crossplat_quote_RETVAL"

    if [ -e /usr/bin/msys-2.0.dll ] && ! command -v pacman >/dev/null 2>&1; then
        : | install_reproducible_system_packages_write "$install_reproducible_system_packages_LIST"
        crossplat_quote "$VELQ_GIT_FOR_WINDOWS_URL"
        install_reproducible_system_packages_write "$install_reproducible_system_packages_SCRIPT" 755 <<EOF
#!/bin/sh
# Git Bash has no package manager: its packages come with Git for Windows.
echo 'Install Git for Windows from' $crossplat_quote_RETVAL 'to get the packages of this Git Bash.' >&2
EOF
    elif command -v pacman >/dev/null 2>&1; then
        install_reproducible_system_packages_list pacman -Qqet
        install_reproducible_system_packages_write "$install_reproducible_system_packages_SCRIPT" 755 <<EOF
#!/bin/sh
# Reinstalls the MSYS2 packages of the list beside this script.
set -euf
pacman -S --needed - <$install_reproducible_system_packages_Q
EOF
    elif is_cygwin_build_machine; then
        install_reproducible_system_packages_list install_reproducible_system_packages_cygwin_list
        install_reproducible_system_packages_cygwin_script
    elif is_macos_build_machine; then
        if command -v brew >/dev/null 2>&1; then
            install_reproducible_system_packages_list install_reproducible_system_packages_brew_list
            install_reproducible_system_packages_write "$install_reproducible_system_packages_SCRIPT" 755 <<EOF
#!/bin/sh
# Reinstalls the Homebrew packages of the Brewfile beside this script.
set -euf
HOMEBREW_NO_AUTO_UPDATE=1 HOMEBREW_NO_ANALYTICS=1 HOMEBREW_NO_COLOR=1 HOMEBREW_NO_EMOJI=1 \\
    exec brew bundle install --file=$install_reproducible_system_packages_Q
EOF
        else
            : | install_reproducible_system_packages_write "$install_reproducible_system_packages_LIST"
            install_reproducible_system_packages_write "$install_reproducible_system_packages_SCRIPT" 755 <<EOF
#!/bin/sh
# Homebrew was not installed when this tree was made: nothing to reinstall.
exit 0
EOF
        fi
    elif command -v dpkg >/dev/null 2>&1; then
        install_reproducible_system_packages_list install_reproducible_system_packages_dpkg_list
        install_reproducible_system_packages_write "$install_reproducible_system_packages_SCRIPT" 755 <<EOF
#!/bin/sh
# Reinstalls the Debian packages of the list beside this script.
set -euf
xargs apt-get install -y <$install_reproducible_system_packages_Q
EOF
    elif command -v rpm >/dev/null 2>&1 && command -v zypper >/dev/null 2>&1; then
        install_reproducible_system_packages_list install_reproducible_system_packages_rpm_list
        install_reproducible_system_packages_write "$install_reproducible_system_packages_SCRIPT" 755 <<EOF
#!/bin/sh
# Reinstalls the RPM packages of the list beside this script.
set -euf
xargs zypper --non-interactive install <$install_reproducible_system_packages_Q
EOF
    elif command -v rpm >/dev/null 2>&1 && command -v dnf >/dev/null 2>&1; then
        install_reproducible_system_packages_list install_reproducible_system_packages_rpm_list
        install_reproducible_system_packages_write "$install_reproducible_system_packages_SCRIPT" 755 <<EOF
#!/bin/sh
# Reinstalls the RPM packages of the list beside this script.
set -euf
xargs dnf install -y <$install_reproducible_system_packages_Q
EOF
    elif command -v rpm >/dev/null 2>&1 && command -v yum >/dev/null 2>&1; then
        install_reproducible_system_packages_list install_reproducible_system_packages_rpm_list
        install_reproducible_system_packages_write "$install_reproducible_system_packages_SCRIPT" 755 <<EOF
#!/bin/sh
# Reinstalls the RPM packages of the list beside this script.
set -euf
xargs yum install -y <$install_reproducible_system_packages_Q
EOF
    elif command -v apk >/dev/null 2>&1; then
        install_reproducible_system_packages_list apk info
        install_reproducible_system_packages_write "$install_reproducible_system_packages_SCRIPT" 755 <<EOF
#!/bin/sh
# Reinstalls the Alpine packages of the list beside this script.
set -euf
xargs apk add <$install_reproducible_system_packages_Q
EOF
    elif [ -n "${DEFAULT_DOCKCROSS_IMAGE:-}" ] || [ -e /dockcross ]; then
        printf '%s\n' "${DEFAULT_DOCKCROSS_IMAGE:-dockcross}" |
            install_reproducible_system_packages_write "$install_reproducible_system_packages_LIST"
        install_reproducible_system_packages_write "$install_reproducible_system_packages_SCRIPT" 755 <<EOF
#!/bin/sh
# The system packages are those of the dockcross image named in the list
# beside this script: run the build in that image.
cat $install_reproducible_system_packages_Q
EOF
    elif command -v busybox >/dev/null 2>&1; then
        : | install_reproducible_system_packages_write "$install_reproducible_system_packages_LIST"
        install_reproducible_system_packages_write "$install_reproducible_system_packages_SCRIPT" 755 <<EOF
#!/bin/sh
# A BusyBox system has no packages to reinstall.
exit 0
EOF
    else
        crossplat_fatal 1 "TODO: unsupported install_reproducible_system_packages platform"
    fi
}

# The Cygwin script downloads the package tool with downloadfile, which
# checks its SHA-256 before anything runs it. The address and digest are
# those of the build settings when the tree was made.
install_reproducible_system_packages_cygwin_script() {
    install_reproducible_system_packages_cygwin_script_UP=
    install_reproducible_system_packages_cygwin_script_REL=${install_reproducible_system_packages_SCRIPT#"$crossplat_repro_tree_RETVAL"/}
    while :; do
        case $install_reproducible_system_packages_cygwin_script_REL in
            */*)
                install_reproducible_system_packages_cygwin_script_REL=${install_reproducible_system_packages_cygwin_script_REL#*/}
                install_reproducible_system_packages_cygwin_script_UP=$install_reproducible_system_packages_cygwin_script_UP/..
                ;;
            *) break ;;
        esac
    done
    crossplat_quote "$VELQ_CYGWIN_PACKAGE_TOOL_URL"
    install_reproducible_system_packages_cygwin_script_URL=$crossplat_quote_RETVAL
    crossplat_quote "$VELQ_CYGWIN_PACKAGE_TOOL_SHA256"
    install_reproducible_system_packages_cygwin_script_SUM=$crossplat_quote_RETVAL
    install_reproducible_system_packages_write "$install_reproducible_system_packages_SCRIPT" 755 <<EOF
#!/bin/sh
# Reinstalls the Cygwin packages of the list beside this script with the
# Cygwin package tool, downloaded and checked against its SHA-256 first.
set -euf
tool_url=$install_reproducible_system_packages_cygwin_script_URL
tool_sha256=$install_reproducible_system_packages_cygwin_script_SUM
list=$install_reproducible_system_packages_Q
tree=\$(cd "\$(dirname "\$0")$install_reproducible_system_packages_cygwin_script_UP" && pwd)
. "\$tree/vendor/librt/unix/crossplatform-functions.sh"
if [ -z "\$tool_sha256" ]; then
    echo "FATAL: No SHA-256 is pinned for the Cygwin package tool at \$tool_url; refusing to download it" >&2
    exit 107
fi
create_workdir
trap 'rm -rf "\$WORK"' EXIT
downloadfile "\$tool_url" "\$WORK/cyg-get" "\$tool_sha256"
xargs bash "\$WORK/cyg-get" install <"\$list"
EOF
}

# ---------------------------------------------------------------------------
# Compiler autodetection

vscmd_ver_to_vsstudio_msvspreference() {
    vscmd_ver_to_vsstudio_msvspreference_MAJOR=${1%%.*}
    vscmd_ver_to_vsstudio_msvspreference_REST=${1#*.}
    if [ "$vscmd_ver_to_vsstudio_msvspreference_REST" = "$1" ]; then
        printf 'VS%s\n' "$1"
    else
        printf 'VS%s.%s\n' "$vscmd_ver_to_vsstudio_msvspreference_MAJOR" "${vscmd_ver_to_vsstudio_msvspreference_REST%%.*}"
    fi
}

# autodetect_vsdev_record NAME VAR: VAR is the first line of the record file
# vsstudio.NAME.txt; status 1 when the file is missing, 2 when unusable.
autodetect_vsdev_record() {
    autodetect_vsdev_record_FILE=$autodetect_vsdev_PARENT/vsstudio.$1.txt
    [ -f "$autodetect_vsdev_record_FILE" ] || return 1
    if ! crossplat_first_line "$autodetect_vsdev_record_FILE"; then
        printf 'WARNING: The Visual Studio record file %s is empty or not text; it is not used\n' "$autodetect_vsdev_record_FILE" >&2
        return 2
    fi
    eval "$2=\$crossplat_first_line_RETVAL"
}

autodetect_vsdev() {
    VSDEV_HOME_UNIX=
    VSDEV_HOME_BUILDHOST=
    VSDEV_VCVARSVER=
    VSDEV_WINSDKVER=
    VSDEV_MSVSPREFERENCE=
    VSDEV_CMAKEGENERATOR=
    export VSDEV_HOME_UNIX VSDEV_HOME_BUILDHOST VSDEV_VCVARSVER VSDEV_WINSDKVER VSDEV_MSVSPREFERENCE VSDEV_CMAKEGENERATOR
    is_unixy_windows_build_machine || return 0

    autodetect_vsdev_DIR=
    if [ "${VELQ_COMPILE_SPEC:-}" = 1 ] && [ "${VELQ_COMPILE_TYPE:-}" = VS ]; then
        autodetect_vsdev_DIR=${VELQ_COMPILE_VS_DIR:-}
        VSDEV_VCVARSVER=${VELQ_COMPILE_VS_VCVARSVER:-}
        VSDEV_WINSDKVER=${VELQ_COMPILE_VS_WINSDKVER:-}
        VSDEV_MSVSPREFERENCE=${VELQ_COMPILE_VS_MSVSPREFERENCE:-}
        VSDEV_CMAKEGENERATOR=${VELQ_COMPILE_VS_CMAKEGENERATOR:-}
    elif [ -n "${VSINSTALLDIR:-}" ] && [ -n "${VCToolsVersion:-}" ] && [ -n "${WindowsSDKVersion:-}" ] &&
        [ -n "${VSCMD_VER:-}" ] && [ -n "${VisualStudioVersion:-}" ]; then
        case ${VisualStudioVersion%%.*} in
            11) VSDEV_CMAKEGENERATOR='Visual Studio 11 2012' ;;
            12) VSDEV_CMAKEGENERATOR='Visual Studio 13 2013' ;;
            14) VSDEV_CMAKEGENERATOR='Visual Studio 14 2015' ;;
            15) VSDEV_CMAKEGENERATOR='Visual Studio 15 2017' ;;
            16) VSDEV_CMAKEGENERATOR='Visual Studio 16 2019' ;;
            17) VSDEV_CMAKEGENERATOR='Visual Studio 17 2022' ;;
            *)
                printf 'ERROR: VisualStudioVersion=%s is not handled by autodetect_vsdev of crossplatform-functions.sh\n' "$VisualStudioVersion" >&2
                return 1
                ;;
        esac
        autodetect_vsdev_DIR=${VSINSTALLDIR%\\}
        VSDEV_VCVARSVER=$VCToolsVersion
        VSDEV_WINSDKVER=${WindowsSDKVersion%\\}
        VSDEV_MSVSPREFERENCE=$(vscmd_ver_to_vsstudio_msvspreference "$VSCMD_VER")
    else
        set_velqparenthomedir
        autodetect_vsdev_PARENT=$(crossplat_unix "$VELQPARENTHOME_BUILDHOST")
        autodetect_vsdev_record dir autodetect_vsdev_DIR || return 1
        autodetect_vsdev_record vcvars_ver VSDEV_VCVARSVER || return 1
        autodetect_vsdev_record winsdk VSDEV_WINSDKVER || return 1
        autodetect_vsdev_record msvs_preference VSDEV_MSVSPREFERENCE || return 1
        autodetect_vsdev_record cmake_generator VSDEV_CMAKEGENERATOR || return 1
    fi
    if [ -n "$autodetect_vsdev_DIR" ]; then
        VSDEV_HOME_UNIX=$(crossplat_unix "$autodetect_vsdev_DIR")
        VSDEV_HOME_BUILDHOST=$(crossplat_buildhost "$VSDEV_HOME_UNIX")
    fi
    return 0
}

# export_binding NAME VALUE: for a --post-transform file of
# autodetect_compiler, adds the pair to the output.
export_binding() {
    case $1 in
        '' | [!A-Za-z_]* | *[!A-Za-z0-9_]*)
            crossplat_fatal 107 "FATAL: export_binding needs a variable name, not '$1'"
            ;;
    esac
    if [ -z "${autodetect_compiler_BINDINGS:-}" ]; then
        crossplat_fatal 107 "FATAL: export_binding is only for the --post-transform file of autodetect_compiler"
    fi
    crossplat_quote "$2"
    printf 'autodetect_compiler_emit %s %s\n' "$1" "$crossplat_quote_RETVAL" >>"$autodetect_compiler_BINDINGS" ||
        crossplat_write_failed $? "$autodetect_compiler_BINDINGS"
}

# The description that autodetect_compiler writes.
autodetect_compiler_DESCRIPTION='CC CXX CFLAGS CXXFLAGS AS ASFLAGS LD LDFLAGS LDLIBS MSVS_NAME MSVS_PATH MSVS_INC MSVS_LIB MSVS_ML'

# autodetect_compiler_fail STATUS LINE...: removes a work directory that this
# call created, prints the lines and ends the script.
autodetect_compiler_fail() {
    if [ "${autodetect_compiler_OWNWORK:-}" = ON ]; then
        rm -rf "$autodetect_compiler_WORK"
        autodetect_compiler_OWNWORK=OFF
    fi
    crossplat_fatal "$@"
}

autodetect_compiler_reset_description() {
    for autodetect_compiler_reset_description_NAME in $autodetect_compiler_DESCRIPTION; do
        eval "autodetect_compiler_$autodetect_compiler_reset_description_NAME="
    done
    autodetect_compiler_PATH_PREFIX=
    autodetect_compiler_VS=OFF
}

# A word with one bit for each of the VELQ_COMPILE_* variables that is set.
autodetect_compiler_specbits() {
    autodetect_compiler_specbits_RETVAL=
    [ -z "${VELQ_COMPILE_VS_DIR:-}" ] || autodetect_compiler_specbits_RETVAL=${autodetect_compiler_specbits_RETVAL}1
    [ -z "${VELQ_COMPILE_VS_VCVARSVER:-}" ] || autodetect_compiler_specbits_RETVAL=${autodetect_compiler_specbits_RETVAL}2
    [ -z "${VELQ_COMPILE_VS_WINSDKVER:-}" ] || autodetect_compiler_specbits_RETVAL=${autodetect_compiler_specbits_RETVAL}3
    [ -z "${VELQ_COMPILE_VS_MSVSPREFERENCE:-}" ] || autodetect_compiler_specbits_RETVAL=${autodetect_compiler_specbits_RETVAL}4
    [ -z "${VELQ_COMPILE_CM_CONFIG:-}" ] || autodetect_compiler_specbits_RETVAL=${autodetect_compiler_specbits_RETVAL}a
    [ -z "${VELQ_COMPILE_CM_CMAKE_SYSTEM_NAME:-}" ] || autodetect_compiler_specbits_RETVAL=${autodetect_compiler_specbits_RETVAL}b
    [ -z "${VELQ_COMPILE_CM_CMAKE_C_COMPILER:-}" ] || autodetect_compiler_specbits_RETVAL=${autodetect_compiler_specbits_RETVAL}c
    [ -z "${VELQ_COMPILE_CM_CMAKE_SIZEOF_VOID_P:-}" ] || autodetect_compiler_specbits_RETVAL=${autodetect_compiler_specbits_RETVAL}d
}

autodetect_compiler_validate_spec() {
    autodetect_compiler_specbits
    autodetect_compiler_validate_spec_BITS=$autodetect_compiler_specbits_RETVAL
    if [ -z "${VELQ_COMPILE_SPEC:-}" ]; then
        if [ -n "$autodetect_compiler_validate_spec_BITS" ]; then
            autodetect_compiler_fail 107 "No VELQ compile environment variables should be passed without a VELQ compile spec. Error code: $autodetect_compiler_validate_spec_BITS"
        fi
    elif [ "$VELQ_COMPILE_SPEC" = 1 ]; then
        case ${VELQ_COMPILE_TYPE:-} in
            SYS) ;;
            VS)
                if [ "$autodetect_compiler_validate_spec_BITS" != 1234 ]; then
                    autodetect_compiler_fail 107 "VELQ compile spec 1 for Visual Studio (VS) was not followed. Error code: $autodetect_compiler_validate_spec_BITS"
                fi
                ;;
            CM)
                if [ "$autodetect_compiler_validate_spec_BITS" != abcd ]; then
                    autodetect_compiler_fail 107 "VELQ compile spec 1 for CMake (CM) was not followed. Error code: $autodetect_compiler_validate_spec_BITS"
                fi
                ;;
            *) autodetect_compiler_fail 107 "VELQ compile spec 1 was not followed. VELQ_COMPILE_TYPE must be SYS, VS or CM" ;;
        esac
    else
        autodetect_compiler_fail 107 "Only VELQ compile spec 1 is supported"
    fi
}

# The names of the VELQ_COMPILE_CM_* variables of this shell, sorted.
autodetect_compiler_cm_names() {
    (set) 2>/dev/null | sed -n 's/^\(VELQ_COMPILE_CM_[A-Za-z0-9_]*\)=.*/\1/p' | sort -u
}

# autodetect_compiler_cm NAME: autodetect_compiler_cm_RETVAL is the value of
# VELQ_COMPILE_CM_<NAME> without surrounding single quotes.
autodetect_compiler_cm() {
    eval "autodetect_compiler_cm_RETVAL=\${VELQ_COMPILE_CM_$1:-}"
    case $autodetect_compiler_cm_RETVAL in
        \'*\')
            autodetect_compiler_cm_RETVAL=${autodetect_compiler_cm_RETVAL#\'}
            autodetect_compiler_cm_RETVAL=${autodetect_compiler_cm_RETVAL%\'}
            ;;
    esac
}

autodetect_compiler_system() {
    if crossplat_has_cygpath; then
        autodetect_compiler_system_PF86=$(/usr/bin/cygpath -u -F 42)
        autodetect_compiler_system_VSWHERE="$autodetect_compiler_system_PF86/Microsoft Visual Studio/Installer/vswhere.exe"
        [ -x "$autodetect_compiler_system_VSWHERE" ] || return 0
        autodetect_compiler_system_FOUND=$("$autodetect_compiler_system_VSWHERE" -products '*' \
            -requires Microsoft.VisualStudio.Component.VC.Tools.x86.x64 \
            -requires Microsoft.VisualStudio.Component.VC.14.25.x86.x64 \
            -requires Microsoft.VisualStudio.Component.VC.14.26.x86.x64 \
            -requires Microsoft.VisualStudio.Component.VC.14.29.x86.x64 \
            -requiresAny -property installationPath -latest) || autodetect_compiler_system_FOUND=
        IFS= read -r autodetect_compiler_system_FOUND <<EOF || :
$autodetect_compiler_system_FOUND
EOF
        autodetect_compiler_system_FOUND=${autodetect_compiler_system_FOUND%"$(printf '\r')"}
        [ -n "$autodetect_compiler_system_FOUND" ] || return 0
        VSDEV_HOME_UNIX=$(crossplat_unix "$autodetect_compiler_system_FOUND")
        VSDEV_HOME_BUILDHOST=$(crossplat_buildhost "$VSDEV_HOME_UNIX")
        VSDEV_VCVARSVER=
        VSDEV_WINSDKVER=
        autodetect_compiler_vsdev
        return 0
    fi
    autodetect_compiler_CC=$(command -v gcc 2>/dev/null) || autodetect_compiler_CC=
    if [ -n "$autodetect_compiler_CC" ]; then
        autodetect_compiler_CXX=$(command -v g++ 2>/dev/null) || autodetect_compiler_CXX=
        autodetect_compiler_AS=$(command -v as 2>/dev/null) || autodetect_compiler_AS=
        autodetect_compiler_LD=$(command -v ld 2>/dev/null) || autodetect_compiler_LD=
    fi
    case $autodetect_compiler_TARGET in
        *_x86 | *_arm32*)
            autodetect_compiler_CFLAGS=-m32
            autodetect_compiler_CXXFLAGS=-m32
            autodetect_compiler_ASFLAGS=--32
            ;;
    esac
    case $autodetect_compiler_TARGET in
        linux_x86) autodetect_compiler_LDFLAGS=-melf_i386 ;;
        linux_x86_64) autodetect_compiler_LDFLAGS=-melf_x86_64 ;;
    esac
}

autodetect_compiler_darwin() {
    case $autodetect_compiler_TARGET in
        darwin_x86_64) autodetect_compiler_darwin_ARCH=x86_64 ;;
        darwin_arm64) autodetect_compiler_darwin_ARCH=arm64 ;;
        *) autodetect_compiler_fail 107 "FATAL: check_state autodetect_compiler_darwin + unsupported arch=$autodetect_compiler_TARGET" ;;
    esac
    autodetect_compiler_CC=$(command -v clang 2>/dev/null) || autodetect_compiler_CC=
    autodetect_compiler_AS=$autodetect_compiler_CC
    autodetect_compiler_LD=$(command -v ld 2>/dev/null) || autodetect_compiler_LD=
    autodetect_compiler_ASFLAGS="-arch $autodetect_compiler_darwin_ARCH -c"
    autodetect_compiler_CFLAGS="-arch $autodetect_compiler_darwin_ARCH"
    autodetect_compiler_LDFLAGS="-arch $autodetect_compiler_darwin_ARCH"
    if [ -n "${VELQ_COMPILE_DARWIN_OSX_DEPLOYMENT_TARGET:-}" ]; then
        autodetect_compiler_ASFLAGS="$autodetect_compiler_ASFLAGS -mmacosx-version-min=$VELQ_COMPILE_DARWIN_OSX_DEPLOYMENT_TARGET"
        autodetect_compiler_CFLAGS="$autodetect_compiler_CFLAGS -mmacosx-version-min=$VELQ_COMPILE_DARWIN_OSX_DEPLOYMENT_TARGET"
    fi
}

# autodetect_compiler_append VAR TEXT: appends TEXT to the description
# variable, separated by a space.
autodetect_compiler_append() {
    [ -n "$2" ] || return 0
    eval "autodetect_compiler_append_OLD=\$autodetect_compiler_$1"
    eval "autodetect_compiler_$1=\${autodetect_compiler_append_OLD:+\$autodetect_compiler_append_OLD }\$2"
}

autodetect_compiler_cmake() {
    autodetect_compiler_cm CMAKE_SYSTEM_NAME
    autodetect_compiler_cmake_SYSTEM=$autodetect_compiler_cm_RETVAL
    autodetect_compiler_cm CMAKE_C_COMPILER
    autodetect_compiler_CC=$autodetect_compiler_cm_RETVAL
    autodetect_compiler_cm CMAKE_CXX_COMPILER
    autodetect_compiler_CXX=$autodetect_compiler_cm_RETVAL
    autodetect_compiler_cm CMAKE_C_COMPILER_ID
    autodetect_compiler_cmake_ID=$autodetect_compiler_cm_RETVAL
    autodetect_compiler_cm CMAKE_SYSROOT
    VELQ_TARGET_SYSROOT=$autodetect_compiler_cm_RETVAL

    for autodetect_compiler_cmake_ASM in CMAKE_ASM_COMPILER CMAKE_ASM_NASM_COMPILER CMAKE_ASM_MASM_COMPILER CMAKE_ASM_ATT_COMPILER; do
        autodetect_compiler_cm "$autodetect_compiler_cmake_ASM"
        if [ -n "$autodetect_compiler_cm_RETVAL" ]; then
            autodetect_compiler_AS=$autodetect_compiler_cm_RETVAL
            break
        fi
    done

    autodetect_compiler_cm CMAKE_C_FLAGS
    autodetect_compiler_append CFLAGS "$autodetect_compiler_cm_RETVAL"
    autodetect_compiler_cm CMAKE_CXX_FLAGS
    autodetect_compiler_append CXXFLAGS "$autodetect_compiler_cm_RETVAL"
    autodetect_compiler_cm CMAKE_ASM_FLAGS
    autodetect_compiler_append ASFLAGS "$autodetect_compiler_cm_RETVAL"
    autodetect_compiler_cm CONFIG
    autodetect_compiler_cmake_CONFIG=$(printf '%s' "$autodetect_compiler_cm_RETVAL" | tr '[:lower:]' '[:upper:]')
    case $autodetect_compiler_cmake_CONFIG in
        '' | *[!A-Z0-9_]*)
            autodetect_compiler_fail 107 "FATAL: VELQ_COMPILE_CM_CONFIG='$autodetect_compiler_cm_RETVAL' is not a CMake configuration name"
            ;;
    esac
    autodetect_compiler_cm "CMAKE_C_FLAGS_$autodetect_compiler_cmake_CONFIG"
    autodetect_compiler_append CFLAGS "$autodetect_compiler_cm_RETVAL"
    autodetect_compiler_cm "CMAKE_CXX_FLAGS_$autodetect_compiler_cmake_CONFIG"
    autodetect_compiler_append CXXFLAGS "$autodetect_compiler_cm_RETVAL"
    autodetect_compiler_cm "CMAKE_ASM_FLAGS_$autodetect_compiler_cmake_CONFIG"
    autodetect_compiler_append ASFLAGS "$autodetect_compiler_cm_RETVAL"

    case $autodetect_compiler_cmake_SYSTEM in
        Linux | Android)
            autodetect_compiler_cm CMAKE_C_COMPILE_OPTIONS_PIC
            crossplat_replace "$autodetect_compiler_cm_RETVAL" ';' ' '
            autodetect_compiler_append CFLAGS "$crossplat_replace_RETVAL"
            autodetect_compiler_cm CMAKE_CXX_COMPILE_OPTIONS_PIC
            crossplat_replace "$autodetect_compiler_cm_RETVAL" ';' ' '
            autodetect_compiler_append CXXFLAGS "$crossplat_replace_RETVAL"
            ;;
    esac
    case $autodetect_compiler_cmake_SYSTEM in
        Android)
            autodetect_compiler_append LDFLAGS --pie
            autodetect_compiler_cm CMAKE_ANDROID_ARM_NEON
            if cmake_flag_on "$autodetect_compiler_cm_RETVAL"; then
                autodetect_compiler_append CFLAGS -mfpu=neon
                autodetect_compiler_append CXXFLAGS -mfpu=neon
            fi
            autodetect_compiler_cm CMAKE_ANDROID_ARCH_ABI
            if [ "$autodetect_compiler_cm_RETVAL" = armeabi-v7a ]; then
                autodetect_compiler_append LDFLAGS --fix-cortex-a8
                autodetect_compiler_append CFLAGS -march=armv7-a
                autodetect_compiler_append CXXFLAGS -march=armv7-a
            fi
            autodetect_compiler_cm CMAKE_ANDROID_NDK_VERSION
            autodetect_compiler_cmake_NDK=${autodetect_compiler_cm_RETVAL%%.*}
            case $autodetect_compiler_cmake_NDK in '' | *[!0-9]*) autodetect_compiler_cmake_NDK=16 ;; esac
            if [ "$autodetect_compiler_cmake_NDK" -lt 23 ]; then
                autodetect_compiler_append CFLAGS -mstackrealign
                autodetect_compiler_append CXXFLAGS -mstackrealign
            fi
            ;;
        Darwin)
            autodetect_compiler_cm CMAKE_OSX_DEPLOYMENT_TARGET
            autodetect_compiler_cmake_TARGET=$autodetect_compiler_cm_RETVAL
            if [ -n "$autodetect_compiler_cmake_TARGET" ]; then
                for autodetect_compiler_cmake_LANG in C CXX ASM; do
                    autodetect_compiler_cm "CMAKE_${autodetect_compiler_cmake_LANG}_OSX_DEPLOYMENT_TARGET_FLAG"
                    [ -n "$autodetect_compiler_cm_RETVAL" ] || continue
                    case $autodetect_compiler_cmake_LANG in
                        C) autodetect_compiler_append CFLAGS "$autodetect_compiler_cm_RETVAL$autodetect_compiler_cmake_TARGET" ;;
                        CXX) autodetect_compiler_append CXXFLAGS "$autodetect_compiler_cm_RETVAL$autodetect_compiler_cmake_TARGET" ;;
                        ASM) autodetect_compiler_append ASFLAGS "$autodetect_compiler_cm_RETVAL$autodetect_compiler_cmake_TARGET" ;;
                    esac
                done
            fi
            ;;
    esac

    autodetect_compiler_cm CMAKE_LINKER
    autodetect_compiler_LD=$autodetect_compiler_cm_RETVAL
    if [ "$autodetect_compiler_cmake_SYSTEM" = Windows ] && [ "$autodetect_compiler_cmake_ID" = MSVC ]; then
        case $autodetect_compiler_TARGET in
            windows_x86) OCAML_HOST_TRIPLET=i686-pc-windows ;;
            windows_x86_64) OCAML_HOST_TRIPLET=x86_64-pc-windows ;;
            windows_arm64) OCAML_HOST_TRIPLET=aarch64-pc-windows ;;
            windows_arm32) OCAML_HOST_TRIPLET=armv7-pc-windows ;;
            *)
                autodetect_compiler_cm CMAKE_SIZEOF_VOID_P
                case $autodetect_compiler_cm_RETVAL in
                    8) OCAML_HOST_TRIPLET=x86_64-pc-windows ;;
                    *) OCAML_HOST_TRIPLET=i686-pc-windows ;;
                esac
                ;;
        esac
        if [ -n "$autodetect_compiler_LD" ]; then
            autodetect_compiler_PATH_PREFIX=$(crossplat_unix "$(dirname "$autodetect_compiler_LD")")
        fi
    fi
    autodetect_compiler_cm CMAKE_C_STANDARD_LIBRARIES
    autodetect_compiler_LDLIBS=$autodetect_compiler_cm_RETVAL
    autodetect_compiler_MSVS_NAME="CMake ${autodetect_compiler_cmake_ID:-C} compiler at $autodetect_compiler_CC"
    autodetect_compiler_cm CMAKE_C_STANDARD_INCLUDE_DIRECTORIES
    autodetect_compiler_MSVS_INC=$autodetect_compiler_cm_RETVAL
    autodetect_compiler_MSVS_PATH=
    autodetect_compiler_cm CMAKE_RC_COMPILER
    for autodetect_compiler_cmake_TOOL in "$autodetect_compiler_CC" "$autodetect_compiler_cm_RETVAL"; do
        [ -n "$autodetect_compiler_cmake_TOOL" ] || continue
        autodetect_compiler_cmake_DIR=$(crossplat_unix "$(dirname "$autodetect_compiler_cmake_TOOL")")
        autodetect_compiler_MSVS_PATH=${autodetect_compiler_MSVS_PATH:+$autodetect_compiler_MSVS_PATH:}$autodetect_compiler_cmake_DIR
    done
}

# The Visual Studio detection on VSDEV_HOME_UNIX / VSDEV_HOME_BUILDHOST.
autodetect_compiler_vsdev() {
    if [ ! -e "$VSDEV_HOME_UNIX/Common7/Tools/VsDevCmd.bat" ]; then
        autodetect_compiler_fail 107 "FATAL: No Common7/Tools/VsDevCmd.bat was detected at $VSDEV_HOME_BUILDHOST"
    fi
    autodetect_compiler_vsdev_PAIR=$BUILDHOST_ARCH/$autodetect_compiler_TARGET
    case $autodetect_compiler_vsdev_PAIR in
        windows_x86/dev | windows_x86/windows_x86)
            set -- -arch=x86
            OCAML_HOST_TRIPLET=i686-pc-windows autodetect_compiler_vsdev_ASM=ml.exe
            ;;
        windows_x86/windows_x86_64)
            set -- -host_arch=x86 -arch=x64
            OCAML_HOST_TRIPLET=x86_64-pc-windows autodetect_compiler_vsdev_ASM=ml64.exe
            ;;
        windows_x86/windows_arm32)
            set -- -host_arch=x86 -arch=arm
            OCAML_HOST_TRIPLET=armv7-pc-windows autodetect_compiler_vsdev_ASM=armasm.exe
            ;;
        windows_x86/windows_arm64)
            set -- -host_arch=x86 -arch=arm64
            OCAML_HOST_TRIPLET=aarch64-pc-windows autodetect_compiler_vsdev_ASM=armasm64.exe
            ;;
        windows_x86_64/dev | windows_x86_64/windows_x86_64)
            set -- -arch=x64
            OCAML_HOST_TRIPLET=x86_64-pc-windows autodetect_compiler_vsdev_ASM=ml64.exe
            ;;
        windows_x86_64/windows_x86)
            if [ "${VELQ_PREFER_CROSS_OVER_NATIVE:-OFF}" = ON ]; then
                set -- -host_arch=x64 -arch=x86
            else
                set -- -arch=x86
            fi
            OCAML_HOST_TRIPLET=i686-pc-windows autodetect_compiler_vsdev_ASM=ml.exe
            ;;
        windows_x86_64/windows_arm64)
            set -- -host_arch=x64 -arch=arm64
            OCAML_HOST_TRIPLET=aarch64-pc-windows autodetect_compiler_vsdev_ASM=armasm64.exe
            ;;
        windows_x86_64/windows_arm32)
            set -- -host_arch=x64 -arch=arm
            OCAML_HOST_TRIPLET=armv7-pc-windows autodetect_compiler_vsdev_ASM=armasm.exe
            ;;
        *)
            autodetect_compiler_fail 107 "FATAL: check_state autodetect_compiler BUILDHOST_ARCH=$BUILDHOST_ARCH autodetect_compiler_PLATFORM_ARCH=$autodetect_compiler_TARGET"
            ;;
    esac
    if [ -n "$VSDEV_VCVARSVER" ] && [ -n "$VSDEV_WINSDKVER" ]; then
        set -- "-vcvars_ver=$VSDEV_VCVARSVER" "-winsdk=$VSDEV_WINSDKVER" "$@"
    fi

    # The batch file: developer prompt, then the whole environment.
    autodetect_compiler_vsdev_BAT=$autodetect_compiler_WORK/vsdevcmd-and-printenv.bat
    autodetect_compiler_vsdev_WORKDOS=$(crossplat_dos83 "$autodetect_compiler_WORK")
    autodetect_compiler_vsdev_CR=$(printf '\r')
    autodetect_compiler_vsdev_STATUS=0
    {
        printf '@ECHO OFF\r\n'
        printf 'SET TEMP=%s\r\n' "$autodetect_compiler_vsdev_WORKDOS"
        printf 'CALL "%s\\Common7\\Tools\\VsDevCmd.bat" %%*\r\n' "$VSDEV_HOME_BUILDHOST"
        printf 'IF %%ERRORLEVEL%% NEQ 0 (\r\n'
        printf '  ECHO.\r\n'
        printf '  ECHO FATAL: VsDevCmd.bat failed to find a Visual Studio compiler.\r\n'
        printf '  ECHO.\r\n'
        printf '  EXIT /B %%ERRORLEVEL%%\r\n'
        printf ')\r\n'
        printf 'SET > "%s\\vcvars.txt"\r\n' "$autodetect_compiler_vsdev_WORKDOS"
    } >"$autodetect_compiler_vsdev_BAT" || autodetect_compiler_vsdev_STATUS=$?
    if [ "$autodetect_compiler_vsdev_STATUS" -ne 0 ]; then
        autodetect_compiler_fail "$autodetect_compiler_vsdev_STATUS" "FATAL: Could not write $autodetect_compiler_vsdev_BAT"
    fi

    crossplat_trace_level
    case $crossplat_trace_level_RETVAL in
        0 | 1) autodetect_compiler_vsdev_DEBUG= ;;
        2) autodetect_compiler_vsdev_DEBUG=1 ;;
        3) autodetect_compiler_vsdev_DEBUG=2 ;;
        *) autodetect_compiler_vsdev_DEBUG=3 ;;
    esac
    rm -f "$autodetect_compiler_WORK/vcvars.txt"
    "$VELQSYS_ENV" MSYS2_ARG_CONV_EXCL='*' PATH="$VELQ_SYSTEM_PATH" __VSCMD_ARG_NO_LOGO=1 \
        VSCMD_SKIP_SENDTELEMETRY=1 VSCMD_DEBUG="$autodetect_compiler_vsdev_DEBUG" \
        cmd.exe /c "$(crossplat_dos83 "$autodetect_compiler_vsdev_BAT")" -no_logo "$@" >&2 ||
        autodetect_compiler_vsdev_STATUS=$?
    if [ "$autodetect_compiler_vsdev_STATUS" -ne 0 ]; then
        autodetect_compiler_fail "$autodetect_compiler_vsdev_STATUS"
    fi
    if [ ! -f "$autodetect_compiler_WORK/vcvars.txt" ]; then
        autodetect_compiler_fail 107 "FATAL: VsDevCmd.bat at $VSDEV_HOME_BUILDHOST did not give its environment listing"
    fi

    # The listing: the kept environment (as S-expression pairs and as
    # launcher arguments) and the few values the detection needs.
    # shellcheck disable=SC2016 # an awk program
    crossplat_awk_WORK=$autodetect_compiler_WORK "$VELQSYS_AWK" '
        function rep(s, old, new,   out, i) {
            out = ""
            while ((i = index(s, old)) > 0) {
                out = out substr(s, 1, i - 1) new
                s = substr(s, i + length(old))
            }
            return out s
        }
        function sq(s) { return "\047" rep(s, "\047", "\047\\\047\047") "\047" }
        function sx(s) { return "\"" rep(rep(s, "\\", "\\\\"), "\"", "\\\"") "\"" }
        function excluded(u) {
            if (u in EXACT) return 1
            if (substr(u, 1, 9) == "!EXITCODE") return 1
            if (u ~ /^(LOGON|CI_|PG|OPAM|HOME|USER)/) return 1
            if (u ~ /(APPDATA|_DEPLOY_TOKEN)$/) return 1
            return 0
        }
        BEGIN {
            n = split("PATH MSVS_PREFERENCE CC CXX CFLAGS CXXFLAGS AS ASFLAGS LD LDFLAGS LDLIBS AR MSVS_NAME MSVS_PATH MSVS_INC MSVS_LIB MSVS_ML _ TEMP TMP PWD PROMPT ALLUSERSPROFILE CYGWIN CYGPATH", list, " ")
            for (k = 1; k <= n; k++) EXACT[list[k]] = 1
            n = split("PATH VSCMD_ARG_TGT_ARCH VSCMD_ARG_HOST_ARCH VSCMD_VER VCTOOLSVERSION WINDOWSSDKVERSION INCLUDE LIB", list, " ")
            for (k = 1; k <= n; k++) WANT[list[k]] = 1
            work = ENVIRON["crossplat_awk_WORK"]
            if (work == "") exit 2
        }
        {
            sub(/\r$/, "")
            i = index($0, "=")
            if (i <= 1) next
            name = substr($0, 1, i - 1)
            value = substr($0, i + 1)
            u = toupper(name)
            if ((u in WANT) && !(u in SEEN)) {
                SEEN[u] = 1
                print "autodetect_compiler_vs_" u "=" sq(value) > (work "/vcvars.sh")
            }
            if (excluded(u)) next
            print "  (" sx(name) " " sx(value) ")" > (work "/vcvars.sexp")
            print "  " sq(name "=" value) " \\" > (work "/vcvars.launcher")
        }' "$autodetect_compiler_WORK/vcvars.txt" || autodetect_compiler_fail $? "FATAL: Could not read $autodetect_compiler_WORK/vcvars.txt"
    autodetect_compiler_vs_PATH=
    autodetect_compiler_vs_VSCMD_ARG_TGT_ARCH=
    autodetect_compiler_vs_VSCMD_ARG_HOST_ARCH=
    autodetect_compiler_vs_VSCMD_VER=
    autodetect_compiler_vs_VCTOOLSVERSION=
    autodetect_compiler_vs_WINDOWSSDKVERSION=
    autodetect_compiler_vs_INCLUDE=
    autodetect_compiler_vs_LIB=
    if [ -f "$autodetect_compiler_WORK/vcvars.sh" ]; then
        # shellcheck disable=SC1091 # written just above, every value in single quotes
        . "$autodetect_compiler_WORK/vcvars.sh"
    fi
    : >>"$autodetect_compiler_WORK/vcvars.sexp"
    : >>"$autodetect_compiler_WORK/vcvars.launcher"

    # The developer PATH in Unix form, for the checks.
    autodetect_compiler_vsdev_DEVPATH=
    if [ -n "$autodetect_compiler_vs_PATH" ]; then
        autodetect_compiler_vsdev_DEVPATH=$(/usr/bin/cygpath -u -p "$autodetect_compiler_vs_PATH") ||
            autodetect_compiler_fail 107 "FATAL: Could not convert the developer PATH $autodetect_compiler_vs_PATH"
    fi

    # The assembler must run from the developer PATH alone.
    if ! (
        PATH=$autodetect_compiler_vsdev_DEVPATH
        "$autodetect_compiler_vsdev_ASM" -help
    ) >/dev/null 2>&1 </dev/null; then
        autodetect_compiler_vsdev_TOOLS=${VSDEV_VCVARSVER:-142 (or later)}
        autodetect_compiler_vsdev_SDK=${VSDEV_WINSDKVER:-10.0.18362.0 (or later)}
        autodetect_compiler_fail 107 \
            "FATAL: The Visual Studio installation \"$VSDEV_HOME_BUILDHOST\" did not place '$autodetect_compiler_vsdev_ASM' in its PATH." \
            "       It should be present for the target ABI $autodetect_compiler_TARGET ($autodetect_compiler_vs_VSCMD_ARG_TGT_ARCH) on a build host $BUILDHOST_ARCH." \
            "  Fix? Run the Visual Studio Installer and then:" \
            "       1. Make sure you have the MSVC v$autodetect_compiler_vsdev_TOOLS $autodetect_compiler_vs_VSCMD_ARG_TGT_ARCH Build Tools component." \
            "       2. Also make sure you have the Windows SDK $autodetect_compiler_vsdev_SDK component."
    fi

    # The compiler's own PATH entries: the developer PATH's entries, in
    # order and with repeats, that are not entries of the system PATH.
    autodetect_compiler_vsdev_REST=$autodetect_compiler_vsdev_DEVPATH:
    autodetect_compiler_MSVS_PATH=
    while [ -n "$autodetect_compiler_vsdev_REST" ]; do
        autodetect_compiler_vsdev_ENTRY=${autodetect_compiler_vsdev_REST%%:*}
        autodetect_compiler_vsdev_REST=${autodetect_compiler_vsdev_REST#*:}
        [ -n "$autodetect_compiler_vsdev_ENTRY" ] || continue
        case :$VELQ_SYSTEM_PATH: in
            *:"$autodetect_compiler_vsdev_ENTRY":*) continue ;;
        esac
        autodetect_compiler_MSVS_PATH=${autodetect_compiler_MSVS_PATH:+$autodetect_compiler_MSVS_PATH:}$autodetect_compiler_vsdev_ENTRY
    done

    for autodetect_compiler_vsdev_TOOL in CC:cl.exe LD:link.exe AS:$autodetect_compiler_vsdev_ASM; do
        autodetect_compiler_vsdev_FOUND=$(crossplat_lookup "$autodetect_compiler_vsdev_DEVPATH" "${autodetect_compiler_vsdev_TOOL#*:}") ||
            autodetect_compiler_vsdev_FOUND=
        if [ -n "$autodetect_compiler_vsdev_FOUND" ]; then
            autodetect_compiler_vsdev_FOUND=$(crossplat_dos83 "$autodetect_compiler_vsdev_FOUND")
        fi
        eval "autodetect_compiler_${autodetect_compiler_vsdev_TOOL%%:*}=\$autodetect_compiler_vsdev_FOUND"
    done
    autodetect_compiler_CXX=$autodetect_compiler_CC
    autodetect_compiler_MSVS_ML=$autodetect_compiler_AS
    autodetect_compiler_CFLAGS=-nologo
    autodetect_compiler_CXXFLAGS=-nologo
    autodetect_compiler_ASFLAGS=-nologo
    autodetect_compiler_LDFLAGS=-nologo
    autodetect_compiler_LDLIBS=
    autodetect_compiler_MSVS_NAME="Visual Studio $autodetect_compiler_vs_VSCMD_VER Host $autodetect_compiler_vs_VSCMD_ARG_HOST_ARCH Target $autodetect_compiler_vs_VSCMD_ARG_TGT_ARCH VC Tools $autodetect_compiler_vs_VCTOOLSVERSION Windows SDK ${autodetect_compiler_vs_WINDOWSSDKVERSION%\\} $VSDEV_HOME_BUILDHOST"
    autodetect_compiler_MSVS_INC=${autodetect_compiler_vs_INCLUDE%;}
    autodetect_compiler_MSVS_LIB=${autodetect_compiler_vs_LIB%;}
    autodetect_compiler_VS=ON
}

# The Visual Studio pairs that follow the developer environment: the
# preference and the CMake generator, which refuses versions other than
# 16 and 17.
autodetect_compiler_vs_settings() {
    autodetect_compiler_MSVS_PREFERENCE=$(vscmd_ver_to_vsstudio_msvspreference "$autodetect_compiler_vs_VSCMD_VER")
    case $autodetect_compiler_vs_VSCMD_VER in
        16.*) autodetect_compiler_CMAKE_GENERATOR='Visual Studio 16 2019' ;;
        17.*) autodetect_compiler_CMAKE_GENERATOR='Visual Studio 17 2022' ;;
        *)
            autodetect_compiler_fail 107 \
                "FATAL: The Visual Studio installation \"$VSDEV_HOME_BUILDHOST\" has a version" \
                "       $autodetect_compiler_vs_VSCMD_VER not supported by VelQ." \
                "  Fix? Use Visual Studio 2019 or Visual Studio 2022."
            ;;
    esac
}

# autodetect_compiler_emit NAME VALUE: one pair in the form being written.
autodetect_compiler_emit() {
    case $autodetect_compiler_MODE in
        sexp)
            crossplat_sexp_string "$1"
            autodetect_compiler_emit_NAME=$crossplat_sexp_string_RETVAL
            crossplat_sexp_string "$2"
            printf '  (%s %s)\n' "$autodetect_compiler_emit_NAME" "$crossplat_sexp_string_RETVAL"
            ;;
        launcher)
            crossplat_quote "$2"
            printf '  %s=%s \\\n' "$1" "$crossplat_quote_RETVAL"
            ;;
    esac
}

# The pairs after the Visual Studio ones: CC to LDLIBS, then the CMake
# variables of the shell.
autodetect_compiler_emit_common() {
    for autodetect_compiler_emit_common_NAME in CC CXX CFLAGS CXXFLAGS AS ASFLAGS LD LDFLAGS LDLIBS; do
        eval "autodetect_compiler_emit \"\$autodetect_compiler_emit_common_NAME\" \"\$autodetect_compiler_$autodetect_compiler_emit_common_NAME\""
    done
    for autodetect_compiler_emit_common_NAME in $(autodetect_compiler_cm_names); do
        # A line of another variable's multi-line value may look like one.
        eval "[ -n \"\${$autodetect_compiler_emit_common_NAME+set}\" ]" || continue
        autodetect_compiler_cm "${autodetect_compiler_emit_common_NAME#VELQ_COMPILE_CM_}"
        autodetect_compiler_emit "$autodetect_compiler_emit_common_NAME" "$autodetect_compiler_cm_RETVAL"
    done
}

autodetect_compiler_write_sexp() {
    printf '(\n'
    if [ -s "$autodetect_compiler_BINDINGS" ]; then
        # shellcheck disable=SC1090 # written by export_binding, values in single quotes
        . "$autodetect_compiler_BINDINGS"
    fi
    if [ "$autodetect_compiler_VS" = ON ]; then
        cat "$autodetect_compiler_WORK/vcvars.sexp"
        autodetect_compiler_vs_settings_sexp
        autodetect_compiler_emit CMAKE_GENERATOR_RECOMMENDED "$autodetect_compiler_CMAKE_GENERATOR"
        autodetect_compiler_emit CMAKE_GENERATOR_INSTANCE_RECOMMENDED "$VSDEV_HOME_BUILDHOST"
        autodetect_compiler_emit PATH "$autodetect_compiler_vs_PATH"
        autodetect_compiler_emit PATH_COMPILER "$autodetect_compiler_PATH_COMPILER"
    fi
    autodetect_compiler_emit_common
    printf ')'
}

# The preference is written before the version is checked, so a refused
# version leaves the pairs up to the preference in the temporary file.
autodetect_compiler_vs_settings_sexp() {
    autodetect_compiler_emit MSVS_PREFERENCE "$(vscmd_ver_to_vsstudio_msvspreference "$autodetect_compiler_vs_VSCMD_VER")"
    autodetect_compiler_vs_settings
}

autodetect_compiler_write_launcher() {
    printf '#!%s\n' "$VELQ_POSIX_SHELL"
    printf 'set -euf\n'
    if [ -n "$autodetect_compiler_PATH_PREFIX" ]; then
        crossplat_quote "$autodetect_compiler_PATH_PREFIX"
        # shellcheck disable=SC2016 # the launcher expands $PATH when it runs
        printf 'PATH=%s:"$PATH"\n' "$crossplat_quote_RETVAL"
    fi
    crossplat_quote "$VELQSYS_ENV"
    printf 'exec %s \\\n' "$crossplat_quote_RETVAL"
    if [ -s "$autodetect_compiler_BINDINGS" ]; then
        # shellcheck disable=SC1090 # written by export_binding, values in single quotes
        . "$autodetect_compiler_BINDINGS"
    fi
    if [ "$autodetect_compiler_VS" = ON ]; then
        cat "$autodetect_compiler_WORK/vcvars.launcher"
        autodetect_compiler_vs_settings
        autodetect_compiler_emit MSVS_PREFERENCE "$autodetect_compiler_MSVS_PREFERENCE"
        autodetect_compiler_emit CMAKE_GENERATOR_RECOMMENDED "$autodetect_compiler_CMAKE_GENERATOR"
        autodetect_compiler_emit CMAKE_GENERATOR_INSTANCE_RECOMMENDED "$VSDEV_HOME_BUILDHOST"
    fi
    if [ -n "$autodetect_compiler_MSVS_PATH" ]; then
        crossplat_quote "$autodetect_compiler_MSVS_PATH"
        # shellcheck disable=SC2016 # the launcher expands $PATH when it runs
        printf '  PATH=%s:"$PATH" \\\n' "$crossplat_quote_RETVAL"
    fi
    autodetect_compiler_emit_common
    printf '  "$@"\n'
}

autodetect_compiler_write_msvs_detect() {
    if [ "$autodetect_compiler_VS" = ON ]; then
        autodetect_compiler_vs_settings
    fi
    printf '#!/usr/bin/env bash\n'
    printf '# msvs-detect: prints the Microsoft compiler environment that autodetect_compiler found.\n'
    printf 'set -euf\n'
    for autodetect_compiler_write_msvs_detect_NAME in MSVS_NAME MSVS_PATH MSVS_INC MSVS_LIB MSVS_ML; do
        eval "autodetect_compiler_write_msvs_detect_VALUE=\$autodetect_compiler_$autodetect_compiler_write_msvs_detect_NAME"
        case $autodetect_compiler_write_msvs_detect_NAME in
            MSVS_PATH) [ -z "$autodetect_compiler_write_msvs_detect_VALUE" ] || autodetect_compiler_write_msvs_detect_VALUE=$autodetect_compiler_write_msvs_detect_VALUE: ;;
            MSVS_INC | MSVS_LIB) [ -z "$autodetect_compiler_write_msvs_detect_VALUE" ] || autodetect_compiler_write_msvs_detect_VALUE=$autodetect_compiler_write_msvs_detect_VALUE';' ;;
        esac
        crossplat_quote "$autodetect_compiler_write_msvs_detect_VALUE"
        printf '%s=%s\n' "$autodetect_compiler_write_msvs_detect_NAME" "$crossplat_quote_RETVAL"
    done
    cat <<'EOF'
usage() {
    cat <<USAGE
Usage: $0 [OPTIONS] [--] [PREFERENCE]
Prints the Microsoft compiler environment MSVS_NAME, MSVS_PATH, MSVS_INC,
MSVS_LIB and MSVS_ML.
  -a, --all              accepted; there is one environment
  -x, --arch=ARCH        x86 (or 86) or x64 (or 64)
  -o, --output=FORMAT    shell (the default) or make
  --with-mt, --with-assembler
                         accepted; the assembler is always printed
  -d, --debug            accepted
  -h, --help             this text
  -v, --version          the version
USAGE
}
bad() {
    echo "$0: unrecognised option $1" >&2
    exit 2
}
output=shell
arch() { case $1 in x86 | 86 | x64 | 64) ;; *) bad "$2" ;; esac; }
format() { case $1 in shell | make) output=$1 ;; *) bad "$2" ;; esac; }
while [ $# -gt 0 ]; do
    case $1 in
        -a | --all | --with-mt | --with-assembler | -d | --debug | --debug=*) ;;
        -h | --help) usage; exit 0 ;;
        -v | --version) echo "msvs-detect (VelQ autodetect_compiler)"; exit 0 ;;
        -o | --output) [ $# -ge 2 ] || bad "$1"; format "$2" "$1 $2"; shift ;;
        --output=*) format "${1#--output=}" "$1" ;;
        -o*) format "${1#-o}" "$1" ;;
        -x | --arch) [ $# -ge 2 ] || bad "$1"; arch "$2" "$1 $2"; shift ;;
        --arch=*) arch "${1#--arch=}" "$1" ;;
        -x*) arch "${1#-x}" "$1" ;;
        --) shift; break ;;
        -*) bad "$1" ;;
        *) ;;
    esac
    shift
done
for name in MSVS_NAME MSVS_PATH MSVS_INC MSVS_LIB MSVS_ML; do
    value=${!name}
    if [ "$output" = make ]; then
        value=${value//\$/\$\$}
        value=${value//#/\\#}
        printf '%s=%s\n' "$name" "$value"
    else
        printf "%s='%s'\n" "$name" "${value//\'/\'\\\'\'}"
    fi
done
EOF
}

# autodetect_compiler_post_transform FILE: sources FILE in a subshell that
# sees the description as CC, CXX, ... and VELQ_TARGET_ABI, and takes back
# what it changed.
autodetect_compiler_post_transform() {
    [ -f "$1" ] || autodetect_compiler_fail 107 "FATAL: The post-transform file $1 does not exist"
    autodetect_compiler_post_transform_STATUS=0
    (
        for autodetect_compiler_post_transform_NAME in $autodetect_compiler_DESCRIPTION; do
            eval "$autodetect_compiler_post_transform_NAME=\$autodetect_compiler_$autodetect_compiler_post_transform_NAME"
        done
        # shellcheck disable=SC2030 # for the post-transform file alone
        VELQ_TARGET_ABI=$autodetect_compiler_TARGET
        export VELQ_TARGET_ABI
        # shellcheck disable=SC1090 # the caller names the file
        . "$1"
        for autodetect_compiler_post_transform_NAME in $autodetect_compiler_DESCRIPTION OCAML_HOST_TRIPLET VELQ_TARGET_SYSROOT; do
            eval "crossplat_quote \"\${$autodetect_compiler_post_transform_NAME:-}\""
            case $autodetect_compiler_post_transform_NAME in
                OCAML_HOST_TRIPLET | VELQ_TARGET_SYSROOT)
                    printf '%s=%s\n' "$autodetect_compiler_post_transform_NAME" "$crossplat_quote_RETVAL"
                    ;;
                *)
                    printf 'autodetect_compiler_%s=%s\n' "$autodetect_compiler_post_transform_NAME" "$crossplat_quote_RETVAL"
                    ;;
            esac
        done >"$autodetect_compiler_WORK/description.sh"
    ) || autodetect_compiler_post_transform_STATUS=$?
    if [ "$autodetect_compiler_post_transform_STATUS" -ne 0 ]; then
        autodetect_compiler_fail "$autodetect_compiler_post_transform_STATUS" \
            "FATAL: The post-transform file $1 failed with exit code $autodetect_compiler_post_transform_STATUS"
    fi
    # shellcheck disable=SC1091 # written just above, every value in single quotes
    . "$autodetect_compiler_WORK/description.sh"
}

autodetect_compiler() {
    autodetect_buildhost_arch

    autodetect_compiler_POSTTRANSFORM=
    autodetect_compiler_MODE=launcher
    if [ "${1:-}" = --post-transform ]; then
        [ $# -ge 2 ] || crossplat_fatal 107 "FATAL: autodetect_compiler --post-transform needs a file"
        autodetect_compiler_POSTTRANSFORM=$2
        shift 2
    fi
    case ${1:-} in
        --sexp)
            autodetect_compiler_MODE=sexp
            shift
            ;;
        --msvs-detect)
            autodetect_compiler_MODE=msvs-detect
            shift
            ;;
    esac
    autodetect_compiler_OUTPUT=${1:-}
    [ -n "$autodetect_compiler_OUTPUT" ] || crossplat_fatal 107 "FATAL: autodetect_compiler needs an output file"
    case $autodetect_compiler_OUTPUT in
        /*) ;;
        *) autodetect_compiler_OUTPUT=$PWD/$autodetect_compiler_OUTPUT ;;
    esac
    case $autodetect_compiler_POSTTRANSFORM in
        '' | /*) ;;
        *) autodetect_compiler_POSTTRANSFORM=$PWD/$autodetect_compiler_POSTTRANSFORM ;;
    esac

    # shellcheck disable=SC2031 # only the post-transform's subshell changes it
    autodetect_compiler_TARGET=${VELQ_TARGET_ABI:-$BUILDHOST_ARCH}
    if ! crossplat_is_known_abi "$autodetect_compiler_TARGET"; then
        crossplat_fatal 107 "FATAL: VELQ_TARGET_ABI=$autodetect_compiler_TARGET is not an ABI that VelQ knows"
    fi

    autodetect_compiler_OWNWORK=OFF
    autodetect_compiler_validate_spec

    autodetect_posix_shell
    autodetect_system_path
    autodetect_system_binaries

    # Pre-write a valid output, so that a failure leaves one.
    autodetect_compiler_TMP=$autodetect_compiler_OUTPUT.tmp
    autodetect_compiler_STATUS=0
    case $autodetect_compiler_MODE in
        sexp)
            printf '()' >"$autodetect_compiler_TMP" || autodetect_compiler_STATUS=$?
            [ "$autodetect_compiler_STATUS" -eq 0 ] || crossplat_write_failed "$autodetect_compiler_STATUS" "$autodetect_compiler_TMP"
            crossplat_commit "$autodetect_compiler_TMP" "$autodetect_compiler_OUTPUT"
            ;;
        msvs-detect)
            : >"$autodetect_compiler_TMP" || autodetect_compiler_STATUS=$?
            [ "$autodetect_compiler_STATUS" -eq 0 ] || crossplat_write_failed "$autodetect_compiler_STATUS" "$autodetect_compiler_TMP"
            crossplat_commit "$autodetect_compiler_TMP" "$autodetect_compiler_OUTPUT"
            ;;
        launcher) create_system_launcher "$autodetect_compiler_OUTPUT" ;;
    esac

    if [ -n "${WORK:-}" ]; then
        autodetect_compiler_WORK=$WORK
        crossplat_mkdir "$autodetect_compiler_WORK"
    else
        crossplat_tmp_parentdir
        crossplat_mktempdir "$crossplat_tmp_parentdir_RETVAL" velqc
        autodetect_compiler_WORK=$crossplat_mktempdir_RETVAL
        autodetect_compiler_OWNWORK=ON
    fi
    autodetect_compiler_BINDINGS=$autodetect_compiler_WORK/bindings.sh
    rm -f "$autodetect_compiler_BINDINGS" "$autodetect_compiler_WORK/vcvars.sexp" "$autodetect_compiler_WORK/vcvars.launcher" \
        "$autodetect_compiler_WORK/vcvars.sh"

    VSDEV_HOME_UNIX=
    VSDEV_HOME_BUILDHOST=
    VELQ_TARGET_SYSROOT=
    OCAML_HOST_TRIPLET=
    export VSDEV_HOME_UNIX VSDEV_HOME_BUILDHOST VELQ_TARGET_SYSROOT OCAML_HOST_TRIPLET
    autodetect_compiler_reset_description

    crossplat_trace_level
    if crossplat_tracing && [ "$crossplat_trace_level_RETVAL" -ge 2 ]; then
        {
            printf '@+ autodetect_compiler env\n'
            "$VELQSYS_ENV" | sed 's/^/@env+| /'
            printf '@env?| VELQ_COMPILE_SPEC=%s\n' "${VELQ_COMPILE_SPEC:-}"
            printf '@env?| VELQ_COMPILE_TYPE=%s\n' "${VELQ_COMPILE_TYPE:-}"
        } >&2
    fi

    if [ "${VELQ_COMPILE_SPEC:-}" = 1 ] && [ "${VELQ_COMPILE_TYPE:-}" = VS ]; then
        autodetect_compiler_CHOICE=autodetect_compiler_vsdev
        autodetect_vsdev || autodetect_compiler_fail 107 "FATAL: The Visual Studio of VELQ_COMPILE_VS_DIR could not be used"
        if [ -z "$VSDEV_HOME_UNIX" ]; then
            autodetect_compiler_fail 107 "FATAL: VELQ_COMPILE_TYPE=VS needs a Unix-like Windows build machine"
        fi
    elif [ "${VELQ_COMPILE_SPEC:-}" = 1 ] && [ "${VELQ_COMPILE_TYPE:-}" = CM ]; then
        autodetect_compiler_CHOICE=autodetect_compiler_cmake
    elif [ "${VELQ_COMPILE_SPEC:-}" = 1 ] && [ "${VELQ_COMPILE_TYPE:-}" = SYS ]; then
        autodetect_compiler_CHOICE=autodetect_compiler_system
    elif autodetect_vsdev && [ -n "$VSDEV_HOME_UNIX" ]; then
        autodetect_compiler_CHOICE=autodetect_compiler_vsdev
    else
        case $autodetect_compiler_TARGET in
            darwin_x86_64 | darwin_arm64) autodetect_compiler_CHOICE=autodetect_compiler_darwin ;;
            *) autodetect_compiler_CHOICE=autodetect_compiler_system ;;
        esac
    fi
    if crossplat_tracing; then
        printf '+: %s\n' "$autodetect_compiler_CHOICE" >&2
    fi
    "$autodetect_compiler_CHOICE"

    if [ -n "$autodetect_compiler_POSTTRANSFORM" ]; then
        autodetect_compiler_post_transform "$autodetect_compiler_POSTTRANSFORM"
    fi
    autodetect_compiler_PATH_COMPILER=
    if [ "$autodetect_compiler_VS" = ON ] && [ -n "$autodetect_compiler_MSVS_PATH" ]; then
        autodetect_compiler_PATH_COMPILER=$(/usr/bin/cygpath -w -p "$autodetect_compiler_MSVS_PATH") ||
            autodetect_compiler_fail 107 "FATAL: Could not convert the compiler PATH $autodetect_compiler_MSVS_PATH"
    fi

    # Write the output through its temporary file; a failure part-way leaves
    # the pre-written output in place and the partial text beside it.
    : >"$autodetect_compiler_TMP" || autodetect_compiler_STATUS=$?
    if [ "$autodetect_compiler_STATUS" -ne 0 ]; then
        autodetect_compiler_fail "$autodetect_compiler_STATUS" "FATAL: Could not write $autodetect_compiler_TMP"
    fi
    case $autodetect_compiler_MODE in
        sexp) autodetect_compiler_write_sexp >>"$autodetect_compiler_TMP" || autodetect_compiler_STATUS=$? ;;
        launcher) autodetect_compiler_write_launcher >>"$autodetect_compiler_TMP" || autodetect_compiler_STATUS=$? ;;
        msvs-detect) autodetect_compiler_write_msvs_detect >>"$autodetect_compiler_TMP" || autodetect_compiler_STATUS=$? ;;
    esac
    if [ "$autodetect_compiler_STATUS" -ne 0 ]; then
        autodetect_compiler_fail "$autodetect_compiler_STATUS" "FATAL: Could not write $autodetect_compiler_TMP"
    fi
    crossplat_commit "$autodetect_compiler_TMP" "$autodetect_compiler_OUTPUT"

    if crossplat_tracing; then
        {
            printf '@+= autodetect_compiler > %s\n' "$autodetect_compiler_OUTPUT"
            # shellcheck disable=SC2016 # an awk program
            autodetect_compiler_LABEL="@${autodetect_compiler_OUTPUT##*/}+| " \
                "$VELQSYS_AWK" '{ print ENVIRON["autodetect_compiler_LABEL"] $0 }' "$autodetect_compiler_OUTPUT"
        } >&2
    fi

    if [ "$autodetect_compiler_OWNWORK" = ON ]; then
        rm -rf "$autodetect_compiler_WORK"
        autodetect_compiler_OWNWORK=OFF
    fi
    return 0
}
