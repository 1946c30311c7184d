#!/bin/sh
# Runs one opam command reproducibly: against the root and switch given on
# the command line only (never those of the caller's environment), with only
# the system PATH, and with the C compiler's environment where a package
# build may need it.
set -euf

usage() {
    printf '%s\n' \
        'Usage:' \
        '    platform-opam-exec.sh -h                   Display this help message' \
        '    platform-opam-exec.sh -p VELQABI [options] [--] SUBCOMMAND [ARGS...]' \
        '        Run the opam subcommand' \
        'Options:' \
        '    -p VELQABI: The target ABI. "dev" only shows this help' \
        '    -b: Use no opam root and no opam switch' \
        '    -s: Select the system switch' \
        '    -n GLOBALOPAMSWITCH: Select the global switch of that name' \
        '    -t LOCALOPAMSWITCH: Select the local switch of that directory' \
        '    -r OPAMROOT: Use that opam root' \
        '    -d STATEDIR: Use STATEDIR/opam as the opam root' \
        '    -o OPAMEXE_OR_HOME: The opam executable, or the opam home holding bin/opam' \
        '    -v OCAMLVERSION_OR_HOME: An OCaml home whose programs come first on PATH' \
        '    -a: Do not look for with-velq' \
        '    -u ON|OFF: Ignored' \
        '    -0 FILE: A shell file sourced before opam runs' \
        '    -1 STATEMENTS: Shell statements whose output is sourced before opam runs' >&2
}

# Only the command line decides: nothing of the caller's environment.
OPAMEXE=
VELQ_OPAM_ROOT=
STATEDIR=
PLATFORM=
NO_ROOT=OFF
SYSTEM_SWITCH=OFF
TARGETGLOBAL_OPAMSWITCH=
TARGETLOCAL_OPAMSWITCH=
OPAMEXE_OR_HOME=
OCAMLVERSION_OR_HOME=
NO_WITHVELQ=OFF
USER_PREHOOK_SINGLE=
USER_PREHOOK_DOUBLE=
while getopts ':h0:1:p:sn:t:d:r:u:o:v:ba' opt; do
    case "$opt" in
        h) usage; exit 0 ;;
        0) USER_PREHOOK_SINGLE=$OPTARG ;;
        1) USER_PREHOOK_DOUBLE=$OPTARG ;;
        p) PLATFORM=$OPTARG ;;
        s) SYSTEM_SWITCH=ON ;;
        n) TARGETGLOBAL_OPAMSWITCH=$OPTARG ;;
        t) TARGETLOCAL_OPAMSWITCH=$OPTARG ;;
        d) STATEDIR=$OPTARG ;;
        r) VELQ_OPAM_ROOT=$OPTARG ;;
        u) ;;
        o) OPAMEXE_OR_HOME=$OPTARG ;;
        v) OCAMLVERSION_OR_HOME=$OPTARG ;;
        b) NO_ROOT=ON ;;
        a) NO_WITHVELQ=ON ;;
        :) printf 'The option -%s needs a value\n' "$OPTARG" >&2; usage; exit 1 ;;
        *) printf 'This is not an option: -%s\n' "$OPTARG" >&2; usage; exit 1 ;;
    esac
done
shift $((OPTIND - 1))

if [ -z "${VELQDIR:-}" ]; then
    VELQDIR=$(cd "$(dirname "$0")/../../../../.." && pwd)
fi
export VELQDIR
# shellcheck source=/dev/null # checked on its own
. "$VELQDIR/vendor/librt/unix/_common_tool.sh"

common_tool_check_options
if [ "$NO_ROOT" = ON ] && [ "$SWITCH_CHOICES" -gt 0 ]; then
    printf 'FATAL: Cannot use -t LOCALOPAMSWITCH, -s or -n GLOBALOPAMSWITCH with the -b option\n' >&2
    usage
    exit 1
fi
if [ "${1:-}" = -- ]; then
    shift
fi
if [ "$#" -eq 0 ]; then
    usage
    exit 1
fi
if [ -n "$OPAMEXE_OR_HOME" ] && [ -d "$OPAMEXE_OR_HOME" ] && [ -x /usr/bin/cygpath ]; then
    OPAMEXE_OR_HOME=$(/usr/bin/cygpath -am "$OPAMEXE_OR_HOME")
fi
export VELQ_OPAM_ROOT STATEDIR OPAMEXE_OR_HOME

if [ -n "$OCAMLVERSION_OR_HOME" ] && common_tool_is_absolute "$OCAMLVERSION_OR_HOME"; then
    OCAMLVERSION_OR_HOME=$(common_tool_dir_path "$OCAMLVERSION_OR_HOME")
fi
OPAMROOT=
OPAMSWITCH=
OPAM_SWITCH_PREFIX=
export OPAMROOT OPAMSWITCH OPAM_SWITCH_PREFIX

set_opamexe

ROOT_PRESENT=OFF
SWITCH_PRESENT=OFF
ENV_STATEMENT=
if [ "$NO_ROOT" = OFF ]; then
    set_opamrootdir
    if is_minimal_opam_root_present "$OPAMROOTDIR_BUILDHOST"; then
        ROOT_PRESENT=ON
    fi
fi

WITHVELQ_FOUND=OFF
if [ "$SWITCH_CHOICES" -gt 0 ]; then
    # Looking for with-velq loads the installation variables itself, unless
    # its place is already known. The system switch's commands never run
    # through with-velq: only a global or local switch looks for it.
    VARS_LOADED=OFF
    if [ "$NO_WITHVELQ" = OFF ] && [ "$SYSTEM_SWITCH" = OFF ]; then
        if [ -z "${KORVO_NOABI_DIR:-}" ] && [ -z "${WITHVELQEXE_BUILDHOST:-}" ]; then
            VARS_LOADED=ON
        fi
        if autodetect_withvelqexe; then
            WITHVELQ_FOUND=ON
        fi
    fi
    if [ "$VARS_LOADED" = OFF ]; then
        autodetect_velqvars || true
    fi
    set_opamswitchdir_of_system "$PLATFORM"
    if [ "$SYSTEM_SWITCH" = OFF ]; then
        set_opamrootandswitchdir "$TARGETLOCAL_OPAMSWITCH" "$TARGETGLOBAL_OPAMSWITCH"
    fi
    if is_minimal_opam_switch_present "$OPAMSWITCHFINALDIR_BUILDHOST"; then
        SWITCH_PRESENT=ON
    fi
fi

# The statement whose output (the root's and switch's environment) is
# sourced before opam runs; its failure leaves the environment as it is.
if [ "$ROOT_PRESENT" = ON ]; then
    ENV_STATEMENT=$(
        common_tool_single_quote "$OPAMEXE"
        printf ' env --quiet --root '
        common_tool_single_quote "$OPAMROOTDIR_BUILDHOST"
        printf ' --set-root'
        if [ "$SWITCH_PRESENT" = ON ]; then
            printf ' --switch '
            common_tool_single_quote "$OPAMSWITCHNAME_EXPAND"
            printf ' --set-switch'
        fi
        printf ' || true'
    )
fi
PLATFORM_EXEC_PRE_DOUBLE=$ENV_STATEMENT
if [ -n "$USER_PREHOOK_DOUBLE" ]; then
    PLATFORM_EXEC_PRE_DOUBLE="$PLATFORM_EXEC_PRE_DOUBLE
$USER_PREHOOK_DOUBLE"
fi

PLATFORM_EXEC_PRE_SINGLE=$WORK/platform-opam-exec.prehook.sh
# shellcheck disable=SC2016 # the text of the prehook expands when it runs
{
    if [ -n "$OCAMLVERSION_OR_HOME" ] && common_tool_is_absolute "$OCAMLVERSION_OR_HOME"; then
        validate_and_explore_ocamlhome "$OCAMLVERSION_OR_HOME"
        printf 'PATH='
        common_tool_single_quote "$VELQ_OCAMLHOME_ABSBINDIR_UNIX"
        printf '%s\n' ':"$PATH"' 'export PATH'
    fi
    if [ -n "$OPAMEXE_OR_HOME" ] && [ -d "$OPAMEXE_OR_HOME" ]; then
        # The programs that come with opam sit beside it.
        printf 'PATH='
        common_tool_unix_path "$OPAMEXE"
        # shellcheck disable=SC2154 # set by _common_tool.sh
        common_tool_single_quote "${common_tool_unix_path_RETVAL%/*}"
        printf '%s\n' ':"$PATH"' 'export PATH'
    fi
    if [ -x /usr/bin/cygpath ]; then
        TEMP_DIR=$(/usr/bin/cygpath -d "$WORK")
    else
        TEMP_DIR=$WORK
    fi
    printf 'TMPDIR='
    common_tool_single_quote "$TEMP_DIR"
    printf '\nTEMP='
    common_tool_single_quote "$TEMP_DIR"
    printf '\nexport TMPDIR TEMP\n'
    if [ -n "$USER_PREHOOK_SINGLE" ]; then
        printf '. '
        common_tool_single_quote "$USER_PREHOOK_SINGLE"
        printf '\n'
    fi
} >"$PLATFORM_EXEC_PRE_SINGLE"
export PLATFORM_EXEC_PRE_SINGLE PLATFORM_EXEC_PRE_DOUBLE

# The opam command line: the subcommand, the root and switch options right
# after it, then the caller's arguments; -c where a build may need the C
# compiler's environment.
SUBCOMMAND=$1
shift
WITH_COMPILER=
case "$SUBCOMMAND" in
    help)
        set -- "$OPAMEXE" help "$@"
        ;;
    init)
        if [ "$SWITCH_PRESENT" = ON ]; then set -- --switch "$OPAMSWITCHNAME_EXPAND" "$@"; fi
        set -- "$OPAMEXE" init --root "$OPAMROOTDIR_BUILDHOST" "$@"
        ;;
    exec)
        if [ "$SWITCH_CHOICES" -gt 0 ] && [ "$WITHVELQ_FOUND" = ON ] && [ "${WITHVELQ_ENABLE:-ON}" = ON ]; then
            if [ "${1:-}" = -- ]; then
                shift
                set -- -- "$WITHVELQEXE_BUILDHOST" "$@"
            else
                set -- "$WITHVELQEXE_BUILDHOST" "$@"
            fi
        elif [ "$SWITCH_CHOICES" -gt 0 ]; then
            WITH_COMPILER=-c
        fi
        if [ "$SWITCH_PRESENT" = ON ]; then set -- --switch "$OPAMSWITCHNAME_EXPAND" "$@"; fi
        if [ "$ROOT_PRESENT" = ON ]; then set -- --root "$OPAMROOTDIR_BUILDHOST" "$@"; fi
        set -- "$OPAMEXE" exec "$@"
        ;;
    *)
        case "$SUBCOMMAND" in
            switch)
                if [ "${1:-}" = create ]; then WITH_COMPILER=-c; fi
                ;;
            install | upgrade | pin)
                if [ "$SYSTEM_SWITCH" = ON ]; then WITH_COMPILER=-c; fi
                ;;
        esac
        if [ "$SWITCH_PRESENT" = ON ]; then set -- --switch "$OPAMSWITCHNAME_EXPAND" "$@"; fi
        if [ "$ROOT_PRESENT" = ON ]; then set -- --root "$OPAMROOTDIR_BUILDHOST" "$@"; fi
        set -- "$OPAMEXE" "$SUBCOMMAND" "$@"
        ;;
esac

if [ -n "$WITH_COMPILER" ]; then
    exec_in_platform -c "$PLATFORM" "$@"
else
    exec_in_platform "$PLATFORM" "$@"
fi
