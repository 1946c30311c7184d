#!/bin/sh
# Creates an opam switch with a working compiler, or brings an existing one
# up to the distribution's current state: repository selection, switch
# variables and environment, command wrappers (every package build runs
# inside with-velq), the distribution's package pins and the invariant.
# Each step is recorded by an empty marker file in the switch's
# .velq/opam-cache, keyed by the root version, and skipped while it exists;
# a marker is made only after its step succeeded. A run that did every step
# ends by making the marker switch-complete.<root version>, which a run
# removes before it changes anything.
set -euf

OCAML_DEFAULT_VERSION=4.14.2

usage() {
    printf '%s\n' \
        'Usage:' \
        '    create-opam-switch.sh -h                   Display this help message' \
        '    create-opam-switch.sh -p VELQABI (-s | -n GLOBALOPAMSWITCH | -t LOCALOPAMSWITCH) [options]' \
        '        Create or update the opam switch' \
        'Options:' \
        '    -p VELQABI: The target ABI. "dev" only shows this help' \
        '    -s: The system switch' \
        '    -n GLOBALOPAMSWITCH: The global switch of that name' \
        '    -t LOCALOPAMSWITCH: The local switch of that directory (its _opam)' \
        '    -r OPAMROOT: Use that opam root' \
        '    -d STATEDIR: Use STATEDIR/opam as the opam root. Not together with -r' \
        '    -b BUILDTYPE: Debug, Release, ReleaseCompatPerf or ReleaseCompatFuzz.' \
        '       Required unless -v names an OCaml home' \
        "    -v OCAMLVERSION_OR_HOME: An OCaml home (its compiler is used) or the version of" \
        "       the compiler to build (default $OCAML_DEFAULT_VERSION)" \
        '    -o OPAMEXE_OR_HOME: The opam executable, or the opam home holding bin/opam' \
        '    -y: Answer yes to opam questions' \
        '    -c EXTRAPATH: Directories (separated by ;) added to the switch PATH' \
        '    -e NAME=VAL or NAME+=VAL: A switch environment setting. Repeatable' \
        '    -f NAME=VAL or NAME=: A switch variable; an empty value deletes it. Repeatable' \
        '    -R NAME=EXTRAREPO: An extra repository before the distribution one. Repeatable' \
        '    -i HOOK: A POSIX shell script run once in the switch. Repeatable' \
        '    -0 WRAP_COMMAND: The command that wraps package builds instead of with-velq' \
        '    -j PREBUILD, -k POSTINSTALL, -l PREREMOVE: A command (without brackets). Repeatable' \
        '    -m EXTRAINVARIANT: A package added to the invariant. Repeatable' \
        '    -w: Do not update repositories, but once when opam does not find the invariant packages' \
        '    -x: Do not create the switch nor set the pins' \
        '    -z: No default invariant' \
        '    -a: Do not look for with-velq' \
        '    -u, -F: Ignored' >&2
}

# list_add LIST VALUE: appends VALUE, quoted for the shell, to the variable
# named LIST; `eval "set -- $LIST"` gives the values back exactly. Quoted
# by the shell itself, without a command substitution, which would drop
# the value's trailing line feeds.
list_add() {
    list_add_REST=$2
    list_add_QUOTED=\'
    while :; do
        case $list_add_REST in
            *\'*)
                list_add_HEAD=${list_add_REST%%\'*}
                list_add_REST=${list_add_REST#*\'}
                list_add_QUOTED=$list_add_QUOTED$list_add_HEAD\'\\\'\'
                ;;
            *)
                list_add_QUOTED=$list_add_QUOTED$list_add_REST\'
                break
                ;;
        esac
    done
    eval "$1=\"\${$1} \$list_add_QUOTED\""
}

PLATFORM=
BUILDTYPE=
SYSTEM_SWITCH=OFF
STATEDIR=
VELQ_OPAM_ROOT=
OPAMEXE=
OPAMEXE_OR_HOME=
TARGETGLOBAL_OPAMSWITCH=
TARGETLOCAL_OPAMSWITCH=
OCAMLVERSION_OR_HOME=
YES=OFF
EXTRAPATH=
ENV_SETTINGS=
VARIABLES=
EXTRA_REPOS=
HOOKS=
WRAP_COMMAND=
WRAP_COMMAND_GIVEN=OFF
PRE_BUILD_COMMANDS=
POST_INSTALL_COMMANDS=
PRE_REMOVE_COMMANDS=
EXTRA_INVARIANTS=
NO_UPDATE=OFF
NO_CREATE=OFF
NO_DEFAULT_INVARIANT=OFF
NO_WITHVELQ=OFF
while getopts ':hb:p:sd:r:u:o:n:t:v:yc:R:e:f:i:j:k:l:m:wxz0:aF' opt; do
    case "$opt" in
        h) usage; exit 0 ;;
        b) BUILDTYPE=$OPTARG ;;
        p) PLATFORM=$OPTARG ;;
        s) SYSTEM_SWITCH=ON ;;
        d) STATEDIR=$OPTARG ;;
        r) VELQ_OPAM_ROOT=$OPTARG ;;
        u) ;;
        o) OPAMEXE_OR_HOME=$OPTARG ;;
        n) TARGETGLOBAL_OPAMSWITCH=$OPTARG ;;
        t) TARGETLOCAL_OPAMSWITCH=$OPTARG ;;
        v) OCAMLVERSION_OR_HOME=$OPTARG ;;
        y) YES=ON ;;
        c) EXTRAPATH=$OPTARG ;;
        R) list_add EXTRA_REPOS "$OPTARG" ;;
        e) list_add ENV_SETTINGS "$OPTARG" ;;
        f) list_add VARIABLES "$OPTARG" ;;
        i) list_add HOOKS "$OPTARG" ;;
        j) list_add PRE_BUILD_COMMANDS "$OPTARG" ;;
        k) list_add POST_INSTALL_COMMANDS "$OPTARG" ;;
        l) list_add PRE_REMOVE_COMMANDS "$OPTARG" ;;
        m) list_add EXTRA_INVARIANTS "$OPTARG" ;;
        w) NO_UPDATE=ON ;;
        x) NO_CREATE=ON ;;
        z) NO_DEFAULT_INVARIANT=ON ;;
        0) WRAP_COMMAND=$OPTARG; WRAP_COMMAND_GIVEN=ON ;;
        a) NO_WITHVELQ=ON ;;
        F) ;;
        :) printf 'The option -%s needs a value\n' "$OPTARG" >&2; usage; exit 1 ;;
        *) printf 'This is not an option: -%s\n' "$OPTARG" >&2; usage; exit 1 ;;
    esac
done
shift $((OPTIND - 1))

if [ -z "${VELQDIR:-}" ]; then
    VELQDIR=$(cd "$(dirname "$0")/../../../.." && pwd)
fi
export VELQDIR
# shellcheck source=/dev/null # checked on its own
. "$VELQDIR/vendor/librt/unix/_common_tool.sh"

common_tool_check_options
if [ "$SWITCH_CHOICES" -eq 0 ]; then
    printf 'FATAL: One of -t LOCALOPAMSWITCH, -s, -n GLOBALOPAMSWITCH must be specified\n' >&2
    usage
    exit 1
fi
# The ABI is always recorded in the switch, before the caller's variables.
ALL_VARIABLES=
list_add ALL_VARIABLES "velq-abi=$PLATFORM"
ALL_VARIABLES="$ALL_VARIABLES $VARIABLES"

# settings_check KIND LIST: every NAME=VALUE (or NAME+=VALUE for the
# environment) names something; the name also becomes part of a file name
# (a marker's, or an extra repository's in the opam root) and a word of
# opam's command lines, so it is a plain identifier: a first character and
# then characters of the kind's two sets, listed letter by letter so that
# no locale widens them. An extra repository needs its address as well.
SETTINGS_LETTERS=abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ
SETTINGS_DIGITS=0123456789
settings_check() {
    settings_check_KIND=$1
    eval "set -- $2"
    for settings_check_SETTING in "$@"; do
        settings_check_NAME=${settings_check_SETTING%%=*}
        settings_check_VALUE=${settings_check_SETTING#*=}
        settings_check_FORM=NAME=VALUE
        case $settings_check_KIND in
            environment)
                settings_check_NAME=${settings_check_NAME%+}
                settings_check_FIRST=${SETTINGS_LETTERS}_
                settings_check_REST=$SETTINGS_LETTERS${SETTINGS_DIGITS}_
                settings_check_NAMES='letters, digits and _'
                settings_check_WHAT="environment setting"
                ;;
            variable)
                settings_check_FIRST=$SETTINGS_LETTERS
                settings_check_REST=$SETTINGS_LETTERS${SETTINGS_DIGITS}_-
                settings_check_NAMES='letters, digits, _ and -, beginning with a letter'
                settings_check_WHAT="variable setting"
                ;;
            *)
                settings_check_FIRST=$SETTINGS_LETTERS$SETTINGS_DIGITS
                settings_check_REST=$SETTINGS_LETTERS${SETTINGS_DIGITS}_.-
                settings_check_NAMES='letters, digits, _, - and ., beginning with a letter or digit'
                settings_check_WHAT="extra repository"
                settings_check_FORM=NAME=EXTRAREPO
                if [ -z "$settings_check_VALUE" ]; then
                    settings_check_NAME=
                fi
                ;;
        esac
        settings_check_OK=ON
        case $settings_check_NAME in
            '' | [!$settings_check_FIRST]* | ?*[!$settings_check_REST]*) settings_check_OK=OFF ;;
        esac
        if [ "$settings_check_NAME" = "$settings_check_SETTING" ] || [ "$settings_check_OK" = OFF ]; then
            printf 'FATAL: The %s %s does not have the form %s with a name made of %s\n' "$settings_check_WHAT" "$settings_check_SETTING" "$settings_check_FORM" "$settings_check_NAMES" >&2
            usage
            exit 1
        fi
        # opam takes an address that begins with "-" for one of its options
        # ("--help" would even end the add as if it were done).
        case $settings_check_KIND:$settings_check_VALUE in
            repository:-*)
                printf 'FATAL: The extra repository %s has an address that begins with -, which opam would read as an option\n' "$settings_check_SETTING" >&2
                usage
                exit 1
                ;;
        esac
    done
}
settings_check environment "$ENV_SETTINGS"
settings_check variable "$ALL_VARIABLES"
settings_check repository "$EXTRA_REPOS"
export VELQ_OPAM_ROOT STATEDIR OPAMEXE_OR_HOME

# --- tools -------------------------------------------------------------------------

if [ -n "$OCAMLVERSION_OR_HOME" ] && common_tool_is_absolute "$OCAMLVERSION_OR_HOME"; then
    OCAMLVERSION_OR_HOME=$(common_tool_dir_path "$OCAMLVERSION_OR_HOME")
fi
set_opamexe
autodetect_posix_shell
autodetect_cpus
set_velqparenthomedir
autodetect_system_binaries
autodetect_velqvars || true
# The system switch's root is where opam keeps the logs the
# troubleshooting report shows.
set_opamswitchdir_of_system "$PLATFORM"
if [ "$SYSTEM_SWITCH" = OFF ]; then
    set_opamrootandswitchdir "$TARGETLOCAL_OPAMSWITCH" "$TARGETGLOBAL_OPAMSWITCH"
fi
OPAMROOT_UNIX=$(common_tool_unix "$OPAMROOTDIR_BUILDHOST")
SWITCH_UNIX=$(common_tool_unix "$OPAMSWITCHFINALDIR_BUILDHOST")
# shellcheck disable=SC2154 # read from .velqroot by _common_tool.sh
ROOT_VERSION=$velq_root_version
OMBRIX_NAME=ombrix-$ROOT_VERSION

if [ "$YES" = ON ] && [ "${VELQ_OPAM_FORCE_INTERACTIVE:-}" != ON ]; then
    YES_OPTION=--yes
else
    YES_OPTION=
fi
TRACING=OFF
if [ "${VELQ_BUILD_TRACE:-OFF}" = ON ]; then
    TRACING=ON
fi

# --- troubleshooting report ----------------------------------------------------

TROUBLESHOOTING=$WORK/troubleshooting.sh
{
    printf 'LOGDIR='
    common_tool_single_quote "$OPAMROOT_UNIX/log"
    printf '\n'
    cat <<'EOF'
printf '\n\n========= [START OF TROUBLESHOOTING] ===========\n\n' >&2
if [ -d "$LOGDIR" ]; then
    if find "$LOGDIR" -maxdepth 0 -mmin -1 >/dev/null 2>&1; then
        RECENT='-mmin -240'
    else
        RECENT='-mtime -1'
    fi
    # shellcheck disable=SC2086 # the two words of the age test
    find "$LOGDIR" -type f -name '*.out' $RECENT 2>/dev/null | while IFS= read -r FILE; do
        NAME=${FILE##*/}
        case "$NAME" in
            log-* | velq-base-compiler-*) continue ;;
        esac
        printf '\n\n========= [TROUBLESHOOTING] %s ===========\n\n' "$NAME" >&2
        NAME=$NAME awk '{ print "[" ENVIRON["NAME"] "] " $0 }' "$FILE" >&2
    done
fi
printf '\n\nScroll up to see the [TROUBLESHOOTING] logs that begin at the [START OF TROUBLESHOOTING] line\n' >&2
EOF
} >"$TROUBLESHOOTING"

troubleshoot_and_exit() {
    "$VELQ_POSIX_SHELL" -f "$TROUBLESHOOTING" || true
    exit 107
}

# --- the compiler --------------------------------------------------------------

if [ -n "$OCAMLVERSION_OR_HOME" ] && common_tool_is_absolute "$OCAMLVERSION_OR_HOME"; then
    validate_and_explore_ocamlhome "$OCAMLVERSION_OR_HOME"
    if [ ! -x "$VELQ_OCAMLHOME_ABSBINDIR_UNIX/ocamlc" ] && [ ! -x "$VELQ_OCAMLHOME_ABSBINDIR_UNIX/ocamlc.exe" ]; then
        printf 'FATAL: The OCAMLHOME=%s has no ocamlc in %s\n' "$OCAMLVERSION_OR_HOME" "$VELQ_OCAMLHOME_ABSBINDIR_UNIX" >&2
        exit 107
    fi
    OCAML_VERSION=$("$VELQ_OCAMLHOME_ABSBINDIR_UNIX/ocamlc" -version | tr -d '\r')
    BUILD_COMPILER=OFF
else
    OCAML_VERSION=${OCAMLVERSION_OR_HOME:-$OCAML_DEFAULT_VERSION}
    BUILD_COMPILER=ON
    if [ -z "$BUILDTYPE" ]; then
        usage
        printf 'FATAL: Missing -b BUILDTYPE. Required except when -v OCAMLHOME is specified and contains bin/ocaml or usr/bin/ocaml\n' >&2
        exit 1
    fi
fi

# --- the invariant -------------------------------------------------------------

COMPILER_OPTIONS=
if [ "$BUILD_COMPILER" = ON ]; then
    case "$PLATFORM" in
        linux_arm32*) COMPILER_OPTIONS="$COMPILER_OPTIONS,velq-option-minsize" ;;
    esac
    case "$BUILDTYPE" in
        Debug*) COMPILER_OPTIONS="$COMPILER_OPTIONS,velq-option-debuginfo" ;;
    esac
    if [ "$PLATFORM" = linux_x86_64 ]; then
        case "$BUILDTYPE" in
            Debug* | ReleaseCompatPerf) COMPILER_OPTIONS="$COMPILER_OPTIONS,ocaml-option-fp" ;;
        esac
    fi
    case "$BUILDTYPE" in
        Release*) COMPILER_OPTIONS="$COMPILER_OPTIONS,ocaml-option-flambda" ;;
    esac
    if cmake_flag_on "${VELQ_COMPILE_CM_HAVE_AFL:-OFF}" || [ "$BUILDTYPE" = ReleaseCompatFuzz ]; then
        COMPILER_OPTIONS="$COMPILER_OPTIONS,ocaml-option-afl"
    fi
    case "$PLATFORM" in
        *_x86 | linux_arm32*) COMPILER_OPTIONS="$COMPILER_OPTIONS,ocaml-option-32bit" ;;
    esac
fi

EXTRAS=
eval "set -- $EXTRA_INVARIANTS"
for EXTRA_INVARIANT in "$@"; do
    EXTRAS="$EXTRAS,$EXTRA_INVARIANT"
done
if [ "$NO_DEFAULT_INVARIANT" = OFF ]; then
    if [ "$BUILD_COMPILER" = ON ]; then
        BASE_VERSION=$OCAML_VERSION~v$(printf '%s' "$ROOT_VERSION" | tr '-' '~')
        INVARIANT=velq-base-compiler.$BASE_VERSION$COMPILER_OPTIONS$EXTRAS
    else
        INVARIANT=ocaml-system.$OCAML_VERSION$EXTRAS
    fi
else
    INVARIANT=${EXTRAS#,}
fi

# --- the opam command runner -----------------------------------------------------

PLATFORM_OPAM_EXEC=$VELQDIR/vendor/pkgrt/src/unix/private/platform-opam-exec.sh

# opam_exec [--return-error-code] [-0 PREHOOK] SUBCOMMAND ARGS...: one opam
# command in the switch, run through the opam command runner and logged.
opam_exec() {
    opam_exec_RETURN=
    if [ "${1:-}" = --return-error-code ]; then
        opam_exec_RETURN=$1
        shift
    fi
    opam_exec_PREHOOK=
    if [ "${1:-}" = -0 ]; then
        opam_exec_PREHOOK=$2
        shift 2
    fi
    set -- -- "$@"
    if [ -n "$opam_exec_PREHOOK" ]; then set -- -0 "$opam_exec_PREHOOK" "$@"; fi
    if [ "$NO_WITHVELQ" = ON ]; then set -- -a "$@"; fi
    if [ -n "$OCAMLVERSION_OR_HOME" ]; then set -- -v "$OCAMLVERSION_OR_HOME" "$@"; fi
    set -- -o "${OPAMEXE_OR_HOME:-$OPAMEXE}" "$@"
    if [ "$SYSTEM_SWITCH" = ON ]; then
        set -- -s "$@"
    elif [ -n "$TARGETLOCAL_OPAMSWITCH" ]; then
        set -- -t "$TARGETLOCAL_OPAMSWITCH" "$@"
    else
        set -- -n "$TARGETGLOBAL_OPAMSWITCH" "$@"
    fi
    if [ -n "$STATEDIR" ]; then
        set -- -d "$STATEDIR" "$@"
    else
        set -- -r "$OPAMROOTDIR_BUILDHOST" "$@"
    fi
    set -- "$PLATFORM_OPAM_EXEC" -p "$PLATFORM" "$@"
    if [ -n "$opam_exec_RETURN" ]; then
        log_trace --return-error-code "$@"
    else
        log_trace "$@"
    fi
}

DEBUG_OPTION=
if [ "$TRACING" = ON ]; then
    DEBUG_OPTION=--debug-level=2
fi

# --- the mark of a complete switch -----------------------------------------------

# Made by the last step of a run that did every step (and left no
# environment to refresh): the switch needs no run of this script until
# the root version changes. Removed before anything changes, so that a run
# that ends early leaves the switch without it.
COMPLETE_MARKER=$SWITCH_UNIX/$OPAM_CACHE_SUBDIR/switch-complete.$ROOT_VERSION
rm -f "$COMPLETE_MARKER"

# --- extra repositories --------------------------------------------------------

EXTRA_REPO_NAMES=
add_extra_repository() {
    EXTRA_REPO=$1
    EXTRA_REPO_NAME=${EXTRA_REPO%%=*}
    EXTRA_REPO_URL=${EXTRA_REPO#*=}
    list_add EXTRA_REPO_NAMES "$EXTRA_REPO_NAME"
    if [ ! -e "$OPAMROOT_UNIX/repo/$EXTRA_REPO_NAME" ] && [ ! -e "$OPAMROOT_UNIX/repo/$EXTRA_REPO_NAME.tar.gz" ]; then
        set -- repository add "$EXTRA_REPO_NAME" "$EXTRA_REPO_URL" --yes --dont-select
        case "$EXTRA_REPO_URL" in
            /* | [A-Za-z]:* | file://*) set -- "$@" --kind local ;;
        esac
        if [ -n "$DEBUG_OPTION" ]; then set -- "$@" "$DEBUG_OPTION"; fi
        opam_exec "$@"
    fi
}
eval "set -- $EXTRA_REPOS"
for EXTRA_REPO in "$@"; do
    add_extra_repository "$EXTRA_REPO"
done

# --- updates of the repositories ------------------------------------------------

# update_repositories [NAME...]: "opam update" (of the named repositories
# only, when given). Its status 40 (some repositories could not be updated;
# the others were) is no failure; any other ends the script.
REPOSITORIES_UPDATED=OFF
update_repositories() {
    update_repositories_STATUS=0
    if [ "$#" -gt 0 ]; then set -- --repositories "$@"; fi
    opam_exec --return-error-code update "$@" || update_repositories_STATUS=$?
    if [ "$update_repositories_STATUS" -ne 0 ] && [ "$update_repositories_STATUS" -ne 40 ]; then
        printf 'FATAL: Command failed with exit code %s: opam update\n' "$update_repositories_STATUS"
        exit "$update_repositories_STATUS"
    fi
    REPOSITORIES_UPDATED=ON
}

# with_repositories_updated_once COMMAND...: runs the command, which gives
# opam's status, and once more when opam found no such package (5) or no
# solution (20) and the repositories were not updated yet in this run. opam
# reads the packages of the repositories from its index of them in the
# root, which two runs at once can leave without the packages of a
# repository (every package of the invariant from there is then unknown);
# an update writes the index again. It is the command's last status. Every
# failure is handled here: errexit does not hold inside a function called
# in a test.
with_repositories_updated_once() {
    with_repositories_updated_once_STATUS=0
    "$@" || with_repositories_updated_once_STATUS=$?
    case $with_repositories_updated_once_STATUS:$REPOSITORIES_UPDATED in
        5:OFF | 20:OFF)
            ;;
        *)
            return "$with_repositories_updated_once_STATUS"
            ;;
    esac
    printf 'opam found no package or no solution for the invariant %s of the switch %s: its repositories are updated (opam'"'"'s index of their packages may be stale) and it is tried again.\n' \
        "$INVARIANT" "$OPAMSWITCHNAME_EXPAND" >&2
    eval "update_repositories $EXTRA_REPO_NAMES"' "$OMBRIX_NAME" default'
    with_repositories_updated_once_STATUS=0
    "$@" || with_repositories_updated_once_STATUS=$?
    return "$with_repositories_updated_once_STATUS"
}

# --- the switch ----------------------------------------------------------------------

SWITCH_EXISTED=OFF
if [ "$NO_CREATE" = OFF ]; then
    REPOS_OPTION=--repos=
    eval "set -- $EXTRA_REPO_NAMES"
    for EXTRA_REPO_NAME in "$@"; do
        REPOS_OPTION="$REPOS_OPTION$EXTRA_REPO_NAME,"
    done
    REPOS_OPTION="$REPOS_OPTION$OMBRIX_NAME,default"

    CLEAR_OPAM_ENV=$WORK/clear-opam-env.sh
    printf '%s\n' 'OPAMROOT=' 'OPAMSWITCH=' 'OPAM_SWITCH_PREFIX=' 'export OPAMROOT OPAMSWITCH OPAM_SWITCH_PREFIX' >"$CLEAR_OPAM_ENV"

    # create_switch: removes what is there of the switch, then creates it;
    # opam's status. What a failed creation leaves (when opam was told to
    # keep it) goes before the next try as well.
    create_switch() {
        if ! opam_exec --return-error-code switch remove --yes "$OPAMSWITCHNAME_EXPAND" 2>/dev/null; then
            rm -rf "$SWITCH_UNIX"
        fi
        # shellcheck disable=SC2086 # options that are absent or one word each
        opam_exec --return-error-code -0 "$CLEAR_OPAM_ENV" switch create $YES_OPTION "--jobs=$NUMCPUS" --no-install \
            "$REPOS_OPTION" "$INVARIANT_OPTION" $DEBUG_OPTION "$OPAMSWITCHNAME_EXPAND"
    }

    # opam writes the switch state last: a switch without one is what an
    # interrupted or failed creation left behind, which goes first. It
    # holds nothing installed, and its directory goes whatever opam says:
    # opam is not asked to confirm, so that it also forgets the switch
    # (which it would otherwise keep listing, and refuse to create again).
    # A switch that the root's configuration no longer lists (opam lost the
    # configuration and wrote it anew) is one opam no longer knows: only
    # its creation lists it again, so it goes and is made again too.
    SWITCH_UNLISTED=OFF
    if [ -e "$SWITCH_UNIX/.opam-switch/switch-state" ] &&
        ! is_opam_switch_listed "$OPAMROOTDIR_BUILDHOST" "$OPAMSWITCHFINALDIR_BUILDHOST" "$OPAMSWITCHNAME_EXPAND"; then
        printf 'The opam root %s does not list the switch %s any more: it is created again, with the packages of its invariant only.\n' \
            "$OPAMROOTDIR_BUILDHOST" "$OPAMSWITCHNAME_EXPAND" >&2
        SWITCH_UNLISTED=ON
    fi
    if [ ! -e "$SWITCH_UNIX/.opam-switch/switch-state" ] || [ "$SWITCH_UNLISTED" = ON ]; then
        if [ -e "$SWITCH_UNIX" ] && [ ! -d "$SWITCH_UNIX" ]; then
            printf 'FATAL: The opam switch directory %s exists and is not a directory\n' "$OPAMSWITCHFINALDIR_BUILDHOST" >&2
            exit 107
        fi
        if [ -n "$INVARIANT" ]; then
            INVARIANT_OPTION=--packages=$INVARIANT
        else
            INVARIANT_OPTION=--empty
        fi
        if ! with_repositories_updated_once create_switch; then
            troubleshoot_and_exit
        fi
    else
        SWITCH_EXISTED=ON
        SELECTED_REPOS=$(opam_exec repository list --short)
        REPOS_CURRENT=ON
        eval "set -- $EXTRA_REPO_NAMES"
        for WANTED_REPO in "$OMBRIX_NAME" "$@"; do
            if ! printf '%s\n' "$SELECTED_REPOS" | tr -d '\r' | grep -qxF "$WANTED_REPO"; then
                REPOS_CURRENT=OFF
            fi
        done
        if [ "$REPOS_CURRENT" = OFF ]; then
            opam_exec repository set-repos "$@" "$OMBRIX_NAME" default
            if [ "$NO_UPDATE" = OFF ]; then
                update_repositories
            fi
        fi
    fi
fi

# The steps below act on the switch through --switch, which the runner
# gives only for a switch that exists: without one they would change
# whatever switch opam takes by default.
if ! is_minimal_opam_switch_present "$OPAMSWITCHFINALDIR_BUILDHOST"; then
    printf 'FATAL: There is no Opam switch at %s to update; it is created only without -x\n' "$OPAMSWITCHFINALDIR_BUILDHOST" >&2
    exit 107
fi

CACHE_UNIX=$SWITCH_UNIX/$OPAM_CACHE_SUBDIR
mkdir -p "$CACHE_UNIX"

# cachekey_of TEXT: cachekey_of_RETVAL is the key of a marker whose subject
# is TEXT.
cachekey_of() {
    printf '%s' "$1" >"$WORK/cachekey.subject"
    common_tool_cachekey "$WORK/cachekey.subject"
    # shellcheck disable=SC2154 # set by _common_tool.sh
    cachekey_of_RETVAL=$common_tool_cachekey_RETVAL
}

# --- environment settings ------------------------------------------------------

# opam serves "opam env" and "opam exec" from the environment it wrote when
# it last changed the switch state (or made the switch), and "option
# setenv" does not write it again. A change of the settings leaves this
# marker until refresh_switch_environment has made opam write it.
ENVIRONMENT_MARKER=$CACHE_UNIX/environment-to-refresh

# setenv_change SETENV_ARGUMENT: one change of the switch's settings.
setenv_change() {
    touch "$ENVIRONMENT_MARKER"
    opam_exec option "$1" </dev/null
}

# setenv_entries: prints the "option setenv" entries of opam's listing on
# standard input ("[]", one entry, or "[[...] ...]"), one a line
# (NAME OP "VALUE").
setenv_entries() {
    tr '\r\n' '  ' | awk '
        {
            text = $0
            pattern = "[A-Za-z0-9_]+ *(\\+=|=\\+|:=|=:|=) *\"([^\"\\\\]|\\\\.)*\""
            while (match(text, pattern)) {
                print substr(text, RSTART, RLENGTH)
                text = substr(text, RSTART + RLENGTH)
            }
        }'
}

# setenv_quoted VALUE: setenv_quoted_RETVAL is VALUE as opam writes a
# setting's value: a quoted string.
setenv_quoted() {
    setenv_quoted_RETVAL="\"$(escape_arg_as_ocaml_string "$1")\""
}

# setenv_remove NAME OP [VALUE]: removes the switch's settings of NAME with
# OP (only the one of VALUE, when given). A switch whose configuration does
# not hold NAME (or VALUE) has none: opam is not asked.
setenv_remove() {
    setenv_remove_WANTED=
    setenv_remove_SEEK=$1
    if [ "$#" -ge 3 ]; then
        setenv_quoted "$3"
        setenv_remove_WANTED=$setenv_quoted_RETVAL
        setenv_remove_SEEK=$3
    fi
    if ! grep -q -F -- "$setenv_remove_SEEK" "$SWITCH_UNIX/.opam-switch/switch-config" 2>/dev/null; then
        return 0
    fi
    setenv_remove_LISTING=$(opam_exec option setenv </dev/null)
    setenv_remove_ENTRIES=$(printf '%s\n' "$setenv_remove_LISTING" | setenv_entries)
    while IFS= read -r setenv_remove_ENTRY; do
        if [ -z "$setenv_remove_ENTRY" ]; then
            continue
        fi
        setenv_remove_NAME=$(printf '%s\n' "$setenv_remove_ENTRY" | awk '{ sub(/ *(\+=|=\+|:=|=:|=).*/, ""); print }')
        setenv_remove_OP=$(printf '%s\n' "$setenv_remove_ENTRY" | awk '{ sub(/^[A-Za-z0-9_]+ */, ""); match($0, /^(\+=|=\+|:=|=:|=)/); print substr($0, 1, RLENGTH) }')
        if [ "$setenv_remove_NAME" != "$1" ] || [ "$setenv_remove_OP" != "$2" ]; then
            continue
        fi
        if [ -n "$setenv_remove_WANTED" ] &&
            [ "$(printf '%s\n' "$setenv_remove_ENTRY" | awk '{ sub(/^[^"]*/, ""); print }')" != "$setenv_remove_WANTED" ]; then
            continue
        fi
        setenv_change "setenv-=$setenv_remove_ENTRY"
    done <<EOF
$setenv_remove_ENTRIES
EOF
}

# setenv_parts SETTING: the name, operator, value and marker of a
# NAME=VALUE or NAME+=VALUE setting (setenv_parts_NAME, _OP, _VALUE,
# _MARKER).
setenv_parts() {
    setenv_parts_NAME=${1%%=*}
    setenv_parts_VALUE=${1#*=}
    setenv_parts_OP='='
    case "$setenv_parts_NAME" in
        *+)
            setenv_parts_NAME=${setenv_parts_NAME%+}
            setenv_parts_OP='+='
            ;;
    esac
    cachekey_of "$1"
    setenv_parts_MARKER=$CACHE_UNIX/do_setenv_option-$setenv_parts_NAME-$ROOT_VERSION.$cachekey_of_RETVAL.once
}

# The settings of this run, in order: the debug linker flags of a Windows
# debug build, the caller's, then the switch's PATH directories. The
# settings of one name and operator form a group: a group with a setting
# not yet done is made again as a whole (its old settings removed, then all
# of this run's added), so that no setting's removal of what came before
# takes a sibling of this run away.
DEBUG_LINK_SETTING='FLEXLINKFLAGS+= -link /DEBUG:FULL'
SETENV_SETTINGS=
DEBUG_LINK=OFF
case "$BUILDTYPE" in
    Debug*)
        if is_arg_windows_platform "$PLATFORM"; then
            DEBUG_LINK=ON
            list_add SETENV_SETTINGS "$DEBUG_LINK_SETTING"
        fi
        ;;
esac
SETENV_SETTINGS="$SETENV_SETTINGS $ENV_SETTINGS"
SWITCH_PATH_DIRS=$EXTRAPATH
if [ "$BUILD_COMPILER" = OFF ]; then
    SWITCH_PATH_DIRS="$SWITCH_PATH_DIRS;$VELQ_OCAMLHOME_ABSBINDIR_BUILDHOST"
fi
SWITCH_PATH_DIRS=$(printf '%s' "$SWITCH_PATH_DIRS" | awk -v RS=';' 'length($0) > 0 { if (n++) printf ";"; printf "%s", $0 }')
if ! is_unixy_windows_build_machine; then
    SWITCH_PATH_DIRS=$(printf '%s' "$SWITCH_PATH_DIRS" | tr ';' ':')
fi
if [ -n "$SWITCH_PATH_DIRS" ]; then
    list_add SETENV_SETTINGS "PATH+=$SWITCH_PATH_DIRS"
fi
eval "set -- $SETENV_SETTINGS"

# Without a debug build, the debug linker flags that this script set before
# go, unless the caller asks for them.
for SETENV_SETTING in "$@"; do
    if [ "$SETENV_SETTING" = "$DEBUG_LINK_SETTING" ]; then
        DEBUG_LINK=ON
    fi
done
if [ "$DEBUG_LINK" = OFF ]; then
    setenv_parts "$DEBUG_LINK_SETTING"
    setenv_remove FLEXLINKFLAGS '+=' "$setenv_parts_VALUE"
fi

# The groups with a setting not yet done, each as " NAMEOP ".
SETENV_GROUPS_TO_DO=' '
for SETENV_SETTING in "$@"; do
    setenv_parts "$SETENV_SETTING"
    if [ ! -e "$setenv_parts_MARKER" ]; then
        SETENV_GROUPS_TO_DO="$SETENV_GROUPS_TO_DO$setenv_parts_NAME$setenv_parts_OP "
    fi
done
if [ "$SETENV_GROUPS_TO_DO" != ' ' ]; then
    # The markers of such a group go first: a run that ends in the middle
    # leaves the whole group to do again.
    for SETENV_SETTING in "$@"; do
        setenv_parts "$SETENV_SETTING"
        case $SETENV_GROUPS_TO_DO in
            *" $setenv_parts_NAME$setenv_parts_OP "*) rm -f "$setenv_parts_MARKER" ;;
        esac
    done
    SETENV_GROUPS_CLEARED=' '
    for SETENV_SETTING in "$@"; do
        setenv_parts "$SETENV_SETTING"
        case $SETENV_GROUPS_TO_DO in
            *" $setenv_parts_NAME$setenv_parts_OP "*) ;;
            *) continue ;;
        esac
        case $SETENV_GROUPS_CLEARED in
            *" $setenv_parts_NAME$setenv_parts_OP "*) ;;
            *)
                setenv_remove "$setenv_parts_NAME" "$setenv_parts_OP"
                SETENV_GROUPS_CLEARED="$SETENV_GROUPS_CLEARED$setenv_parts_NAME$setenv_parts_OP "
                ;;
        esac
        setenv_quoted "$setenv_parts_VALUE"
        setenv_change "setenv+=$setenv_parts_NAME $setenv_parts_OP $setenv_quoted_RETVAL"
        touch "$setenv_parts_MARKER"
    done
fi

# --- variables -----------------------------------------------------------------

eval "set -- $ALL_VARIABLES"
for VARIABLE in "$@"; do
    VARIABLE_NAME=${VARIABLE%%=*}
    cachekey_of "$VARIABLE"
    VARIABLE_MARKER=$CACHE_UNIX/do_var-$VARIABLE_NAME-$ROOT_VERSION.$cachekey_of_RETVAL.once
    if [ ! -e "$VARIABLE_MARKER" ]; then
        # opam stores the text after "=" as the value, unparsed.
        opam_exec var "$VARIABLE"
        touch "$VARIABLE_MARKER"
    fi
done

# --- wrap commands ---------------------------------------------------------------

if [ "$SYSTEM_SWITCH" = OFF ]; then
    if [ "$WRAP_COMMAND_GIVEN" = ON ]; then
        printf '%s' "$WRAP_COMMAND" >"$WORK/wrap-command"
        WRAP_MARKER=${WRAP_COMMANDS_CACHE_KEY}_$(sha256compute "$WORK/wrap-command")
    elif [ "$NO_WITHVELQ" = ON ]; then
        WRAP_COMMAND=
        WRAP_MARKER=tombstone
    else
        WITHVELQ_STATUS=0
        autodetect_withvelqexe || WITHVELQ_STATUS=$?
        if [ "$WITHVELQ_STATUS" -ne 0 ]; then
            if [ -z "${WITHVELQEXE_BUILDHOST:-}" ] || [ ! -e "$(common_tool_unix "$WITHVELQEXE_BUILDHOST")" ]; then
                printf 'FATAL: with-velq was not found%s\n' "${WITHVELQEXE_BUILDHOST:+ at $WITHVELQEXE_BUILDHOST}" >&2
                exit 1
            fi
            printf 'FATAL: with-velq at %s is not executable\n' "$WITHVELQEXE_BUILDHOST" >&2
            exit 2
        fi
        WRAP_COMMAND=$WITHVELQEXE_DOS83_OR_BUILDHOST
        WRAP_MARKER=$WRAP_COMMANDS_CACHE_KEY
    fi
    if [ ! -e "$CACHE_UNIX/$WRAP_MARKER" ]; then
        rm -f "$CACHE_UNIX/tombstone" "$CACHE_UNIX/$WRAP_COMMANDS_CACHE_KEY"
        if [ -n "$WRAP_COMMAND" ]; then
            WRAP_LIST="[\"$(escape_arg_as_ocaml_string "$WRAP_COMMAND")\"]"
        else
            WRAP_LIST='[]'
        fi
        opam_exec option "wrap-build-commands=$WRAP_LIST"
        opam_exec option "wrap-install-commands=$WRAP_LIST"
        opam_exec option "wrap-remove-commands=$WRAP_LIST"
        touch "$CACHE_UNIX/$WRAP_MARKER"
    fi
fi

# --- hook commands ---------------------------------------------------------------

# do_command_option NAME LIST: NAME set to the bracketed list of the commands.
do_command_option() {
    do_command_option_NAME=$1
    eval "set -- $2"
    do_command_option_VALUE='['
    do_command_option_SEP=
    for do_command_option_COMMAND in "$@"; do
        do_command_option_VALUE="$do_command_option_VALUE${do_command_option_SEP}[$do_command_option_COMMAND]"
        do_command_option_SEP=' '
    done
    do_command_option_VALUE="$do_command_option_VALUE]"
    cachekey_of "$ROOT_VERSION|$do_command_option_VALUE"
    do_command_option_MARKER=$CACHE_UNIX/$do_command_option_NAME.$ROOT_VERSION.$cachekey_of_RETVAL
    if [ ! -e "$do_command_option_MARKER" ]; then
        opam_exec option "$do_command_option_NAME=$do_command_option_VALUE"
        touch "$do_command_option_MARKER"
    fi
}
do_command_option pre-build-commands "$PRE_BUILD_COMMANDS"
do_command_option post-install-commands "$POST_INSTALL_COMMANDS"
do_command_option pre-remove-commands "$PRE_REMOVE_COMMANDS"

# --- pins --------------------------------------------------------------------------

pinned_section() {
    printf 'pinned: [\n'
    for PIN in \
        astring.0.8.5 base.v0.16.1 base64.3.5.1 bigarray-compat.1.1.0 bos.0.2.1 \
        camlp-streams.5.0.1 chrome-trace.3.15.0 cmdliner.1.2.0 conf-bash.1 conf-velq-sys-opam.1 \
        conf-pkg-config.2+cpkgs conf-sqlite3.3.1+cpkgs cppo.1.6.9 crunch.3.3.1 csexp.1.5.2 \
        cstruct.6.2.0 ctypes-foreign.0.19.2-windowssupport-r8 ctypes.0.19.2-windowssupport-r8 \
        cudf.0.10 digestif.1.2.0 ombrixbox.0.2.0 velq-apps.2.1.1 velq-base-compiler.4.14.2~v2.1.1 \
        velq-build-desktop.2.1.1 velq-c-probe.3.0.0 velq-compiler-src.2.1.1 \
        velq-component-common-desktop.2.1.1 velq-component-common-opam.2.2.0~alpha0~20221228-r3 \
        velq-component-common-unixutils.0.2.0 velq-component-ocamlcompiler-common.4.14.2~v2.1.1 \
        velq-component-ocamlcompiler-network.4.14.2~v2.1.1 \
        velq-component-ocamlcompiler-offline.4.14.2~v2.1.1 velq-component-offline-desktop-full.2.1.1 \
        velq-component-offline-opamshim.2.2.0~alpha0~20221228-r3 velq-component-offline-unixutils.0.2.0 \
        velq-component-staging-desktop-full.2.1.1 velq-component-staging-velqconfdir.2.1.1 \
        velq-component-staging-ocamlrun.4.14.2~v2.1.1 \
        velq-component-staging-opam32.2.2.0~alpha0~20221228-r3 \
        velq-component-staging-opam64.2.2.0~alpha0~20221228-r3 velq-component-staging-unixutils.0.2.0 \
        velq-component-staging-withvelq.2.1.1 velq-component-xx-console.0.1.1 velq-exe-lib.2.1.1 \
        velq-exe.2.1.1 velq-install-installer.0.5.2 velq-install-runner.0.5.2 velq-install.0.5.2 \
        velq-installer-ocaml-common.2.1.1 velq-installer-ocaml-network.2.1.1 \
        velq-installer-ocaml-offline.2.1.1 velq-package-console.0.5.2 velq-runtime-common-native.2.1.1 \
        velq-runtime-common.2.1.1 velq-runtime-distribution.2.1.1 velq-runtimelib.2.1.1 \
        velq-runtimescripts.2.1.1 velq-workflows.2.1.1 dune-action-plugin.3.15.0 \
        dune-build-info.3.15.0 dune-configurator.3.15.0 dune-glob.3.15.0 dune-private-libs.3.15.0 \
        dune-rpc-lwt.3.15.0 dune-rpc.3.15.0 dune-site.3.15.0 dune.3.15.0 dyn.3.15.0 either.1.0.0 \
        eqaf.0.9 extlib.1.7.9 ezjsonm.1.3.0 feather.0.3.0 fiber.3.7.0 fix.20230505 fmt.0.9.0 \
        fpath.0.7.3 graphics.5.1.2 hex.1.5.0 hmap.0.8.1 integers.0.7.0 iostream.0.2.2 \
        jane-street-headers.v0.16.0 jingoo.1.5.0 jsonm.1.0.2 jsonrpc.1.17.0 jst-config.v0.16.0 \
        lambda-term.3.3.2 logs.0.7.0 lsp.1.17.0 lwt.5.7.0 lwt_react.1.2.0 mccs.1.1+13 mdx.2.4.1 \
        menhir.20231231 menhirCST.20231231 menhirLib.20231231 menhirSdk.20231231 \
        merlin-lib.4.14-414 metapp.0.4.4+win metaquot.0.5.2 mew.0.1.0 mew_vi.0.5.0 num.1.5 \
        ocaml-compiler-libs.v0.12.4 ocaml-lsp-server.1.17.0 ocaml-version.3.6.5 ocaml.4.14.2 \
        ocamlbuild.0.14.2+win+unix ocamlc-loc.3.15.0 ocamlfind.1.9.5 ocamlformat-lib.0.26.1 \
        ocamlformat-rpc-lib.0.26.1 ocamlformat.0.26.1 ocp-indent.1.8.2-windowssupport \
        ocplib-endian.1.2 odoc-parser.2.4.1 odoc.2.4.1 ordering.3.15.0 parsexp.v0.16.0 \
        posixat.v0.16.0 pp.1.2.0 ppx_assert.v0.16.0 ppx_base.v0.16.0 ppx_cold.v0.16.0 \
        ppx_compare.v0.16.0 ppx_derivers.1.2.1 ppx_deriving.5.2.1 ppx_enumerate.v0.16.0 \
        ppx_expect.v0.16.0 ppx_globalize.v0.16.0 ppx_hash.v0.16.0 ppx_here.v0.16.0 \
        ppx_ignore_instrumentation.v0.16.0 ppx_inline_test.v0.16.1 ppx_optcomp.v0.16.0 \
        ppx_pipebang.v0.16.0 ppx_sexp_conv.v0.16.0 ppx_yojson_conv_lib.v0.16.0 ppxlib.0.30.0 \
        ptime.1.1.0 qrc.0.1.1~dune re.1.11.0 react.1.2.2 refl.0.4.1 result.1.5 rresult.0.7.0 \
        seq.base sexplib.v0.16.0 sexplib0.v0.16.0 sha.1.15.4 shexp.v0.16.0 spawn.v0.15.1 \
        sqlite3.5.1.0+msvc stdcompat.19+optautoconf stdio.v0.16.0 stdlib-shims.0.3.0 stdune.3.15.0 \
        time_now.v0.16.0 tiny_httpd.0.16 topkg.1.0.7 traverse.0.3.0 trie.1.0.0 tsort.2.1.0 \
        tyxml.4.6.0 uchar.0.0.2 utop.2.13.1 uucp.15.0.0 uuidm.0.9.8 uuseg.15.0.0 uutf.1.0.3 \
        with-velq.2.1.1 xdg.3.15.0 yojson.2.1.2 zed.3.2.3; do
        printf '  "%s"\n' "$PIN"
    done
    printf ']\n'
}

if [ "$NO_CREATE" = OFF ] && { [ "$NO_DEFAULT_INVARIANT" = OFF ] || [ -n "$EXTRAS" ]; }; then
    PINS_MARKER=$CACHE_UNIX/pins-set.$ROOT_VERSION
    PINNED_LINES=$(get_opam_switch_state_toplevelsection "$OPAMSWITCHFINALDIR_BUILDHOST" pinned | awk 'END { print NR }')
    if [ "$PINNED_LINES" -le 2 ] || [ ! -e "$PINS_MARKER" ]; then
        SWITCH_STATE=$SWITCH_UNIX/.opam-switch/switch-state
        {
            delete_opam_switch_state_toplevelsection "$OPAMSWITCHFINALDIR_BUILDHOST" pinned
            pinned_section
        } >"$WORK/switch-state"
        cp "$WORK/switch-state" "$SWITCH_STATE.new"
        mv "$SWITCH_STATE.new" "$SWITCH_STATE"
        touch "$PINS_MARKER"
    fi
fi

# --- the invariant's packages and the switch environment ---------------------

# invariant_check [SECTION]: what the switch state holds of the invariant's
# packages among those installed (or those of SECTION, such as "roots"):
# invariant_check_MISSING, the atoms it lacks, and
# invariant_check_MISSING_NAMES, their names (each after a space), and
# invariant_check_INSTALLED, the name of the first package it holds. An atom
# NAME.VERSION or NAME=VERSION wants that version, any other (a name, or a
# name with a constraint) the package in any version.
invariant_check() {
    invariant_check_MISSING=
    invariant_check_MISSING_NAMES=
    invariant_check_INSTALLED=
    invariant_check_PACKAGES=$(get_opam_switch_state_toplevelsection "$OPAMSWITCHFINALDIR_BUILDHOST" "${1:-installed}" |
        common_tool_opam_strings)
    invariant_check_IFS=$IFS
    IFS=,
    # shellcheck disable=SC2086 # split at the commas (noglob is set)
    set -- $INVARIANT
    IFS=$invariant_check_IFS
    for invariant_check_ATOM in "$@"; do
        invariant_check_NAME=${invariant_check_ATOM%%[.=<>!]*}
        case ${invariant_check_ATOM#"$invariant_check_NAME"} in
            .?*) invariant_check_WANTED=$invariant_check_ATOM ;;
            =?*) invariant_check_WANTED=$invariant_check_NAME.${invariant_check_ATOM#*=} ;;
            *) invariant_check_WANTED="$invariant_check_NAME.*" ;;
        esac
        invariant_check_FOUND=OFF
        while IFS= read -r invariant_check_PACKAGE; do
            # shellcheck disable=SC2254 # the wanted version, or any
            case $invariant_check_PACKAGE in
                $invariant_check_WANTED) invariant_check_FOUND=ON ;;
            esac
        done <<EOF
$invariant_check_PACKAGES
EOF
        if [ "$invariant_check_FOUND" = OFF ]; then
            invariant_check_MISSING="$invariant_check_MISSING $invariant_check_ATOM"
            invariant_check_MISSING_NAMES="$invariant_check_MISSING_NAMES $invariant_check_NAME"
        elif [ -z "$invariant_check_INSTALLED" ]; then
            invariant_check_INSTALLED=$invariant_check_NAME
        fi
    done
}

# refresh_switch_environment: when the settings changed, makes opam write
# the switch's environment again. opam writes it with every change of the
# switch state, and a change of which packages are roots is one that
# builds, installs and removes nothing: an installed package of the
# invariant is made a non-root, then a root again. It is the same package
# each time, so that a run that ended in between makes it a root again.
# With a package of the invariant missing it stays to do: opam would
# install that package on the way.
refresh_switch_environment() {
    if [ ! -e "$ENVIRONMENT_MARKER" ] || [ -z "$INVARIANT" ]; then
        return 0
    fi
    invariant_check
    if [ -n "$invariant_check_MISSING" ]; then
        return 0
    fi
    # shellcheck disable=SC2086 # an option or none
    opam_exec install $YES_OPTION --unset-root "$invariant_check_INSTALLED"
    # shellcheck disable=SC2086 # an option or none
    opam_exec install $YES_OPTION --set-root "$invariant_check_INSTALLED"
    rm -f "$ENVIRONMENT_MARKER"
}

# The hooks run in the environment of the settings.
refresh_switch_environment

# --- hooks -------------------------------------------------------------------------

eval "set -- $HOOKS"
for HOOK in "$@"; do
    if [ ! -f "$HOOK" ]; then
        printf 'FATAL: The hook %s is not a file\n' "$HOOK" >&2
        exit 1
    fi
    common_tool_cachekey "$HOOK"
    HOOK_MARKER=$CACHE_UNIX/do_hook-$ROOT_VERSION.$common_tool_cachekey_RETVAL.once
    if [ ! -e "$HOOK_MARKER" ]; then
        buildhost_pathize "$HOOK"
        # shellcheck disable=SC2154 # buildhost_pathize_RETVAL is set by the library
        opam_exec exec -- "$(common_tool_mixed "$VELQSYS_ENV")" \
            "OPAMEXE=$OPAMEXE" OPAMCONFIRMLEVEL=unsafe-yes "__INTERNAL__VELQDIR=$VELQDIR" \
            "$VELQ_HOST_POSIX_SHELL" -euf "$buildhost_pathize_RETVAL"
        touch "$HOOK_MARKER"
    fi
done

# --- invariant ---------------------------------------------------------------------

if [ "$NO_CREATE" = OFF ] && [ -n "$INVARIANT" ]; then
    INVARIANT_FIXUP=OFF
    if [ "$SWITCH_EXISTED" = ON ]; then
        # Whether set-invariant changed the switch's configuration: a copy
        # of it compared byte for byte, which is what a change of its key
        # tells.
        SWITCH_CONFIG=$SWITCH_UNIX/.opam-switch/switch-config
        cp "$SWITCH_CONFIG" "$WORK/switch-config.before"
        INVARIANT_STATUS=0
        with_repositories_updated_once opam_exec --return-error-code switch set-invariant --quiet "--packages=$INVARIANT" ||
            INVARIANT_STATUS=$?
        if [ "$INVARIANT_STATUS" -ne 0 ]; then
            printf 'FATAL: Command failed with exit code %s: opam switch set-invariant\n' "$INVARIANT_STATUS"
            exit "$INVARIANT_STATUS"
        fi
        if ! cmp -s "$WORK/switch-config.before" "$SWITCH_CONFIG"; then
            INVARIANT_FIXUP=ON
        fi
    fi
    # A switch without all the packages of its invariant is not ready,
    # whatever its configuration says: a creation that opam left half
    # done (its clean-up declined) keeps a switch state without its
    # compiler.
    invariant_check
    if [ -n "$invariant_check_MISSING" ]; then
        INVARIANT_FIXUP=ON
    fi
    if [ "$INVARIANT_FIXUP" = ON ]; then
        # shellcheck disable=SC2086 # an option or none
        if ! opam_exec --return-error-code upgrade --fixup $YES_OPTION; then
            troubleshoot_and_exit
        fi
        invariant_check
        if [ -n "$invariant_check_MISSING" ]; then
            printf 'FATAL: The switch %s lacks packages of its invariant:%s\n' "$OPAMSWITCHNAME_EXPAND" "$invariant_check_MISSING" >&2
            troubleshoot_and_exit
        fi
        # The repair installs what was missing as a dependency; the switch's
        # creation makes every package of the invariant a root.
        invariant_check roots
        if [ -n "$invariant_check_MISSING_NAMES" ]; then
            # shellcheck disable=SC2086 # an option or none; names (noglob is set)
            opam_exec install $YES_OPTION --set-root $invariant_check_MISSING_NAMES
        fi
    fi
fi

refresh_switch_environment
if [ -e "$ENVIRONMENT_MARKER" ]; then
    printf 'WARNING: The environment settings of the switch %s take effect in opam env and opam exec once a package of its invariant is installed: opam writes the environment of a switch only when its packages change.\n' \
        "$OPAMSWITCHNAME_EXPAND" >&2
else
    touch "$COMPLETE_MARKER"
fi
