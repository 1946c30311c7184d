#!/bin/sh
# Shared tool functions of the opam scripts and the compiler build, sourced
# (never run) after crossplatform-functions.sh would be, with VELQDIR naming
# the extracted scripts directory. Sourcing it:
#   - checks "$VELQDIR/.velqroot" and reads velq_root_version from it;
#   - sets OS_DIR_SEP, OPAM_CACHE_SUBDIR and WRAP_COMMANDS_CACHE_KEY;
#   - sources crossplatform-functions.sh;
#   - creates the work directory WORK, removed when the shell exits (a script
#     that sets its own EXIT trap calls common_tool_cleanup from it).
# Functions below locate opam, the opam root and switches, read and edit a
# switch state, and run commands in the platform (exec_in_platform).

if [ -z "${VELQDIR:-}" ]; then
    printf 'FATAL: VELQDIR must name the extracted scripts directory\n' >&2
    exit 107
fi
if [ ! -e "$VELQDIR/.velqroot" ]; then
    printf 'FATAL: Not launched within a directory tree containing a .velqroot file\n' >&2
    exit 1
fi

# The marker is written by the program that extracted this tree: a shell
# assignment of velq_root_version.
velq_root_version=
# shellcheck disable=SC1091 # written at extraction time
. "$VELQDIR/.velqroot"
# The marker may have been written with CR LF line ends.
while :; do
    case "$velq_root_version" in
        *[[:cntrl:]]) velq_root_version=${velq_root_version%?} ;;
        *) break ;;
    esac
done
export velq_root_version

if [ -x /usr/bin/cygpath ]; then
    OS_DIR_SEP=\\
else
    OS_DIR_SEP=/
fi
OPAM_CACHE_SUBDIR=.velq/opam-cache
WRAP_COMMANDS_CACHE_KEY="wrap-commands.$velq_root_version"
export OS_DIR_SEP OPAM_CACHE_SUBDIR WRAP_COMMANDS_CACHE_KEY

# Where "FATAL: Opam was not found." sends the user.
VELQ_OPAM_INSTALL_INSTRUCTIONS_URL='https://opam.ocaml.org/doc/Install.html'

# shellcheck source=/dev/null # the library is checked on its own
. "$VELQDIR/vendor/librt/unix/crossplatform-functions.sh"

create_workdir
common_tool_cleanup() {
    if [ -n "${WORK:-}" ] && [ -d "$WORK" ]; then
        rm -rf "$WORK"
    fi
}
trap common_tool_cleanup EXIT
# An interrupted script removes its work directory too, then dies from the
# same signal, so that its caller still sees how it ended.
for common_tool_SIGNAL in HUP INT TERM; do
    # shellcheck disable=SC2064 # the signal's name is fixed here
    trap "common_tool_cleanup; trap - EXIT $common_tool_SIGNAL; kill -s $common_tool_SIGNAL \$\$" "$common_tool_SIGNAL"
done

# --- command lines -------------------------------------------------------------

# common_tool_check_options: the checks that the command lines of the opam
# scripts that select a root and a switch share, run once their options are
# read (PLATFORM, STATEDIR, VELQ_OPAM_ROOT, SYSTEM_SWITCH,
# TARGETGLOBAL_OPAMSWITCH, TARGETLOCAL_OPAMSWITCH). The ABI "dev" shows the
# script's usage and ends it with 0; a missing ABI, both -d and -r, or more
# than one switch show it and end it with 1. Sets SWITCH_CHOICES to the
# number of switches selected.
common_tool_check_options() {
    if [ "$PLATFORM" = dev ]; then
        usage
        exit 0
    fi
    if [ -z "$PLATFORM" ]; then
        printf 'FATAL: Missing -p VELQABI option\n' >&2
        usage
        exit 1
    fi
    if [ -n "$STATEDIR" ] && [ -n "$VELQ_OPAM_ROOT" ]; then
        printf 'Both -d and -r cannot be specified at the same time\n' >&2
        usage
        exit 1
    fi
    SWITCH_CHOICES=0
    if [ "$SYSTEM_SWITCH" = ON ]; then SWITCH_CHOICES=$((SWITCH_CHOICES + 1)); fi
    if [ -n "$TARGETGLOBAL_OPAMSWITCH" ]; then SWITCH_CHOICES=$((SWITCH_CHOICES + 1)); fi
    if [ -n "$TARGETLOCAL_OPAMSWITCH" ]; then SWITCH_CHOICES=$((SWITCH_CHOICES + 1)); fi
    if [ "$SWITCH_CHOICES" -gt 1 ]; then
        printf 'FATAL: At most one of -t LOCALOPAMSWITCH, -s, -n GLOBALOPAMSWITCH may be specified\n' >&2
        usage
        exit 1
    fi
}

# --- paths -------------------------------------------------------------------

# common_tool_mixed PATH: prints PATH in mixed form (drive letter and forward
# slashes) under cygpath, unchanged elsewhere.
common_tool_mixed() {
    if [ -x /usr/bin/cygpath ]; then
        /usr/bin/cygpath -am "$1"
    else
        printf '%s\n' "$1"
    fi
}

# common_tool_unix PATH: prints PATH in Unix form under cygpath, unchanged
# elsewhere.
common_tool_unix() {
    if [ -x /usr/bin/cygpath ]; then
        /usr/bin/cygpath -au "$1"
    else
        printf '%s\n' "$1"
    fi
}

# common_tool_unix_path PATH: the same in common_tool_unix_path_RETVAL,
# without a subshell where there is no cygpath (the tests of a switch's
# presence run on every opam command).
common_tool_unix_path() {
    if [ -x /usr/bin/cygpath ]; then
        common_tool_unix_path_RETVAL=$(/usr/bin/cygpath -au "$1")
    else
        common_tool_unix_path_RETVAL=$1
    fi
}

# common_tool_dir_path PATH: prints PATH without trailing separators (a
# root directory stays itself), so that PATH/name has one separator.
common_tool_dir_path() {
    common_tool_dir_path_P=$1
    while :; do
        case "$common_tool_dir_path_P" in
            / | ?:/ | ?:\\) break ;;
            */ | *\\) common_tool_dir_path_P=${common_tool_dir_path_P%?} ;;
            *) break ;;
        esac
    done
    printf '%s\n' "$common_tool_dir_path_P"
}

# common_tool_is_absolute PATH: status 0 for "/..." or a drive letter path.
common_tool_is_absolute() {
    case "$1" in
        /*) return 0 ;;
        [A-Za-z]:/* | [A-Za-z]:\\*) return 0 ;;
        *) return 1 ;;
    esac
}

# --- opam executable ----------------------------------------------------------

# set_opamexe: OPAMEXE, unless already set. Reads OPAMEXE_OR_HOME (an opam
# executable or an opam home) and OPAMHOME.
set_opamexe() {
    if [ -n "${OPAMEXE:-}" ]; then
        return 0
    fi
    set_opamexe_HOME=
    if [ -n "${OPAMEXE_OR_HOME:-}" ]; then
        if [ -d "$OPAMEXE_OR_HOME" ]; then
            set_opamexe_HOME=$OPAMEXE_OR_HOME
        elif [ -f "$OPAMEXE_OR_HOME" ] && [ -x "$OPAMEXE_OR_HOME" ]; then
            OPAMEXE=$OPAMEXE_OR_HOME
            export OPAMEXE
            return 0
        else
            # Searching elsewhere would run an opam the caller did not name.
            printf 'FATAL: The opam executable or opam home %s does not exist or is not executable\n' "$OPAMEXE_OR_HOME" >&2
            exit 107
        fi
    elif [ -n "${OPAMHOME:-}" ]; then
        set_opamexe_HOME=$OPAMHOME
    fi
    if [ -n "$set_opamexe_HOME" ]; then
        set_opamexe_HOME=$(common_tool_unix "$set_opamexe_HOME")
        set_opamexe_HOME=${set_opamexe_HOME%/}
        for set_opamexe_NAME in opam-real.exe opam-real opam.exe opam; do
            if [ -f "$set_opamexe_HOME/bin/$set_opamexe_NAME" ] && [ -x "$set_opamexe_HOME/bin/$set_opamexe_NAME" ]; then
                OPAMEXE=$set_opamexe_HOME/bin/$set_opamexe_NAME
                export OPAMEXE
                return 0
            fi
        done
        printf 'FATAL: OPAMHOME is %s yet %s/bin/opam[-real]{.exe} does not exist\n' "$set_opamexe_HOME" "$set_opamexe_HOME" >&2
        exit 107
    fi
    for set_opamexe_NAME in opam-real.exe opam-real opam.exe opam; do
        if [ -f "${HOME:-/nonexistent}/opt/opam/bin/$set_opamexe_NAME" ] && [ -x "${HOME:-/nonexistent}/opt/opam/bin/$set_opamexe_NAME" ]; then
            OPAMEXE=$HOME/opt/opam/bin/$set_opamexe_NAME
            export OPAMEXE
            return 0
        fi
    done
    for set_opamexe_NAME in opam-real opam; do
        if set_opamexe_FOUND=$(command -v "$set_opamexe_NAME" 2>/dev/null) && [ -n "$set_opamexe_FOUND" ]; then
            OPAMEXE=$set_opamexe_FOUND
            export OPAMEXE
            return 0
        fi
    done
    printf 'FATAL: Opam was not found. Install it by following %s\n' "$VELQ_OPAM_INSTALL_INSTRUCTIONS_URL" >&2
    exit 107
}

# --- opam root and switches ------------------------------------------------

# set_opamrootdir: OPAMROOTDIR_BUILDHOST and the equal OPAMROOTDIR_EXPAND.
# Reads VELQ_OPAM_ROOT (an explicit root), STATEDIR, OPAMROOT, LOCALAPPDATA.
# shellcheck disable=SC2154 # buildhost_pathize_RETVAL is set by the library
set_opamrootdir() {
    if [ -n "${VELQ_OPAM_ROOT:-}" ]; then
        buildhost_pathize "$VELQ_OPAM_ROOT"
        OPAMROOTDIR_BUILDHOST=$buildhost_pathize_RETVAL
    elif [ -n "${STATEDIR:-}" ]; then
        buildhost_pathize "$STATEDIR"
        OPAMROOTDIR_BUILDHOST=$buildhost_pathize_RETVAL${OS_DIR_SEP}opam
    elif is_unixy_windows_build_machine; then
        if [ -n "${OPAMROOT:-}" ]; then
            OPAMROOTDIR_BUILDHOST=$OPAMROOT
        else
            OPAMROOTDIR_BUILDHOST=${LOCALAPPDATA:-}\\opam
        fi
    elif [ -n "${OPAMROOT:-}" ]; then
        OPAMROOTDIR_BUILDHOST=$OPAMROOT
    else
        set_opamexe
        set_opamrootdir_ROOT=$("$OPAMEXE" var --global root 2>/dev/null | tr -d '\r') || set_opamrootdir_ROOT=
        if [ -n "$set_opamrootdir_ROOT" ]; then
            OPAMROOTDIR_BUILDHOST=$set_opamrootdir_ROOT
        else
            set_opamrootdir_VERSION=$("$OPAMEXE" --version | tr -d '\r')
            case "$set_opamrootdir_VERSION" in
                1*)
                    printf 'FATAL: You will need to upgrade %s to Opam 2.0+\n' "$OPAMEXE" >&2
                    exit 107
                    ;;
                2.0* | 2.1* | 2.2*) OPAMROOTDIR_BUILDHOST=$HOME/.opam ;;
                *) OPAMROOTDIR_BUILDHOST=${XDG_CONFIG_HOME:-$HOME/.config}/opam ;;
            esac
        fi
    fi
    OPAMROOTDIR_EXPAND=$OPAMROOTDIR_BUILDHOST
    export OPAMROOTDIR_BUILDHOST OPAMROOTDIR_EXPAND
}

# set_opamrootandswitchdir LOCALDIR GLOBALNAME: the root (set_opamrootdir)
# and the switch, exactly one of the two given: OPAMSWITCHISGLOBAL (ON/OFF),
# OPAMSWITCHFINALDIR_BUILDHOST (where the switch lives) and
# OPAMSWITCHNAME_EXPAND (the name opam knows it by). A local switch is named
# by its absolute directory: a relative name without a separator would be
# taken by opam for a global switch.
# shellcheck disable=SC2154 # buildhost_pathize_RETVAL is set by the library
set_opamrootandswitchdir() {
    set_opamrootandswitchdir_LOCAL=${1:-}
    set_opamrootandswitchdir_GLOBAL=${2:-}
    if { [ -z "$set_opamrootandswitchdir_LOCAL" ] && [ -z "$set_opamrootandswitchdir_GLOBAL" ]; } ||
        { [ -n "$set_opamrootandswitchdir_LOCAL" ] && [ -n "$set_opamrootandswitchdir_GLOBAL" ]; }; then
        printf 'FATAL: Only one of TARGETLOCAL_OPAMSWITCH TARGETGLOBAL_OPAMSWITCH may be specified\n' >&2
        printf 'FATAL: Only one of TARGETLOCAL_OPAMSWITCH TARGETGLOBAL_OPAMSWITCH may be specified\n' >&2
        exit 71
    fi
    set_opamrootdir
    if [ -n "$set_opamrootandswitchdir_LOCAL" ]; then
        buildhost_pathize "$set_opamrootandswitchdir_LOCAL"
        OPAMSWITCHISGLOBAL=OFF
        OPAMSWITCHFINALDIR_BUILDHOST=$buildhost_pathize_RETVAL${OS_DIR_SEP}_opam
        OPAMSWITCHNAME_EXPAND=$buildhost_pathize_RETVAL
    else
        # The name becomes a directory below the root that may be deleted
        # when a partial switch is removed: it must stay one directory.
        case "$set_opamrootandswitchdir_GLOBAL" in
            . | .. | */* | *\\*)
                printf 'FATAL: The global opam switch name %s must be a single directory name\n' "$set_opamrootandswitchdir_GLOBAL" >&2
                exit 71
                ;;
        esac
        OPAMSWITCHISGLOBAL=ON
        OPAMSWITCHFINALDIR_BUILDHOST=$OPAMROOTDIR_BUILDHOST$OS_DIR_SEP$set_opamrootandswitchdir_GLOBAL
        OPAMSWITCHNAME_EXPAND=$set_opamrootandswitchdir_GLOBAL
    fi
    OPAMSWITCHNAME_BUILDHOST=$OPAMSWITCHNAME_EXPAND
    export OPAMSWITCHISGLOBAL OPAMSWITCHFINALDIR_BUILDHOST OPAMSWITCHNAME_EXPAND OPAMSWITCHNAME_BUILDHOST
}

# set_opamswitchdir_of_system ABI: the root and the system switch, with the
# results of set_opamrootandswitchdir. Reads KORVO_INVOCATION, VELQ_OPAM_ROOT,
# STATEDIR and VELQHOME_BUILDHOST (autodetect_velqvars).
set_opamswitchdir_of_system() {
    if [ "${KORVO_INVOCATION:-}" = ON ]; then
        set_opamswitchdir_of_system_BASE=korvo-$1
    else
        set_opamswitchdir_of_system_BASE=velq
    fi
    set_opamrootdir
    if [ -n "${VELQ_OPAM_ROOT:-}" ] || [ -n "${STATEDIR:-}" ]; then
        OPAMSWITCHISGLOBAL=ON
        OPAMSWITCHFINALDIR_BUILDHOST=$OPAMROOTDIR_BUILDHOST$OS_DIR_SEP$set_opamswitchdir_of_system_BASE
        OPAMSWITCHNAME_EXPAND=$set_opamswitchdir_of_system_BASE
    elif [ -n "${VELQHOME_BUILDHOST:-}" ]; then
        OPAMSWITCHISGLOBAL=OFF
        OPAMSWITCHNAME_EXPAND=$VELQHOME_BUILDHOST${OS_DIR_SEP}velq
        OPAMSWITCHFINALDIR_BUILDHOST=$OPAMSWITCHNAME_EXPAND${OS_DIR_SEP}_opam
    else
        OPAMSWITCHISGLOBAL=ON
        OPAMSWITCHFINALDIR_BUILDHOST=$OPAMROOTDIR_BUILDHOST${OS_DIR_SEP}velq
        OPAMSWITCHNAME_EXPAND=velq
    fi
    OPAMSWITCHNAME_BUILDHOST=$OPAMSWITCHNAME_EXPAND
    export OPAMSWITCHISGLOBAL OPAMSWITCHFINALDIR_BUILDHOST OPAMSWITCHNAME_EXPAND OPAMSWITCHNAME_BUILDHOST
}

# is_minimal_opam_root_present ROOT
is_minimal_opam_root_present() {
    common_tool_unix_path "$1"
    [ -e "$common_tool_unix_path_RETVAL/config" ]
}

# is_minimal_opam_switch_present FINALDIR: enough of a switch that opam
# knows it, or that a failed creation left something to remove.
is_minimal_opam_switch_present() {
    common_tool_unix_path "$1"
    is_minimal_opam_switch_present_DIR=$common_tool_unix_path_RETVAL
    [ -e "$is_minimal_opam_switch_present_DIR/.opam-switch/switch-config" ] ||
        [ -e "$is_minimal_opam_switch_present_DIR/.opam-switch/switch-state" ] ||
        [ -e "$is_minimal_opam_switch_present_DIR/share/ocaml-config/gen_ocaml_config.ml" ] ||
        [ -e "$is_minimal_opam_switch_present_DIR/bin/ocamlc" ] ||
        [ -e "$is_minimal_opam_switch_present_DIR/bin/ocamlc.exe" ]
}

# is_empty_opam_switch_present FINALDIR
is_empty_opam_switch_present() {
    common_tool_unix_path "$1"
    [ -s "$common_tool_unix_path_RETVAL/.opam-switch/switch-config" ]
}

# common_tool_opam_strings: prints the strings of the opam file text on
# standard input (its double-quoted words, backslash escapes undone), one a
# line.
common_tool_opam_strings() {
    awk '
        function unquoted(word,    out, i, c) {
            out = ""
            for (i = 2; i < length(word); i++) {
                c = substr(word, i, 1)
                if (c == "\\") { i++; c = substr(word, i, 1) }
                out = out c
            }
            return out
        }
        {
            text = $0
            pattern = "\"([^\"\\\\]|\\\\.)*\""
            while (match(text, pattern)) {
                print unquoted(substr(text, RSTART, RLENGTH))
                text = substr(text, RSTART + RLENGTH)
            }
        }'
}

# is_opam_switch_listed ROOT FINALDIR NAME: whether the root's configuration
# lists the switch among its installed switches. A configuration that opam
# wrote anew (after losing the old one) lists none: opam then does not list
# the switch, nor open a global one by its name, whatever its directory
# holds. opam lists a local switch under its directory with the links
# resolved, so a listed directory is compared as a directory.
is_opam_switch_listed() {
    common_tool_unix_path "$1"
    is_opam_switch_listed_CONFIG=$common_tool_unix_path_RETVAL/config
    common_tool_unix_path "$2"
    is_opam_switch_listed_DIR=$common_tool_unix_path_RETVAL
    is_opam_switch_listed_WANTED=$3
    [ -f "$is_opam_switch_listed_CONFIG" ] || return 1
    # The field runs from its name to the next line that begins a field.
    is_opam_switch_listed_NAMES=$(awk '
        /^[A-Za-z]/ { inside = 0 }
        /^installed-switches:/ { inside = 1; sub(/^installed-switches:/, "") }
        inside { print }
    ' "$is_opam_switch_listed_CONFIG" | common_tool_opam_strings) || return 1
    is_opam_switch_listed_PHYSICAL=
    while IFS= read -r is_opam_switch_listed_NAME; do
        if [ "$is_opam_switch_listed_NAME" = "$is_opam_switch_listed_WANTED" ]; then
            return 0
        fi
        case $is_opam_switch_listed_NAME in
            */* | *\\*)
                if [ -z "$is_opam_switch_listed_PHYSICAL" ]; then
                    is_opam_switch_listed_PHYSICAL=$(cd "$is_opam_switch_listed_DIR" 2>/dev/null && pwd -P) || return 1
                fi
                if [ "$(cd "$(common_tool_unix "$is_opam_switch_listed_NAME")/_opam" 2>/dev/null && pwd -P)" = "$is_opam_switch_listed_PHYSICAL" ]; then
                    return 0
                fi
                ;;
        esac
    done <<EOF
$is_opam_switch_listed_NAMES
EOF
    return 1
}

# --- switch state -------------------------------------------------------------

common_tool_switch_state() {
    common_tool_unix_path "$1"
    common_tool_switch_state_FILE=$common_tool_unix_path_RETVAL/.opam-switch/switch-state
    if [ ! -e "$common_tool_switch_state_FILE" ]; then
        printf 'FATAL: There is no Opam switch at %s\n' "$1" >&2
        exit 71
    fi
}

# get_opam_switch_state_toplevelsection FINALDIR NAME: prints the top-level
# section NAME of the switch state: from the line whose first word is "NAME:"
# up to the next line whose first word holds a ":".
get_opam_switch_state_toplevelsection() {
    common_tool_switch_state "$1"
    awk -v name="$2:" '
        { first = $1 }
        first == name { inside = 1; print; next }
        inside && index(first, ":") > 0 { inside = 0 }
        inside { print }
    ' "$common_tool_switch_state_FILE"
}

# delete_opam_switch_state_toplevelsection FINALDIR NAME: prints the switch
# state without that section.
delete_opam_switch_state_toplevelsection() {
    common_tool_switch_state "$1"
    awk -v name="$2:" '
        { first = $1 }
        first == name { inside = 1; next }
        inside && index(first, ":") > 0 { inside = 0 }
        !inside { print }
    ' "$common_tool_switch_state_FILE"
}

# --- marker keys ---------------------------------------------------------------

# common_tool_cachekey FILE: common_tool_cachekey_RETVAL is the key of
# cachekey_for_filename (the first 10 hexadecimal digits of the file's
# SHA-256), computed by sha256sum where the machine has it: the library's
# first choice, shasum, is a Perl program that takes twenty times as long to
# start, and a run of the switch script checks several markers.
common_tool_cachekey() {
    if command -v sha256sum >/dev/null 2>&1; then
        common_tool_cachekey_RETVAL=$(sha256sum <"$1") || return
    else
        common_tool_cachekey_RETVAL=$(cachekey_for_filename "$1") || return
    fi
    common_tool_cachekey_RETVAL=${common_tool_cachekey_RETVAL%% *}
    common_tool_cachekey_RETVAL=${common_tool_cachekey_RETVAL%"${common_tool_cachekey_RETVAL#??????????}"}
}

# --- logs ---------------------------------------------------------------------

# common_tool_recent_logs DIR PATTERN: prints the files below DIR matching
# PATTERN that changed in the last 240 minutes (the last day where find has
# no -mmin).
common_tool_recent_logs() {
    if find "$1" -maxdepth 0 -mmin -1 >/dev/null 2>&1; then
        find "$1" -type f -name "$2" -mmin -240 2>/dev/null || true
    else
        find "$1" -type f -name "$2" -mtime -1 2>/dev/null || true
    fi
}

# print_opam_logs_on_error COMMAND...: runs the command; when it fails and
# VELQ_BUILD_PRINT_LOGS_ON_ERROR is ON, prints opam's recent logs. Exits
# with the command's status when it failed.
print_opam_logs_on_error() {
    print_opam_logs_on_error_STATUS=0
    "$@" || print_opam_logs_on_error_STATUS=$?
    if [ "$print_opam_logs_on_error_STATUS" -eq 0 ]; then
        return 0
    fi
    if [ "${VELQ_BUILD_PRINT_LOGS_ON_ERROR:-}" = ON ]; then
        print_opam_logs_on_error_LOGDIR=$(common_tool_unix "${OPAMROOTDIR_BUILDHOST:-}")/log
        printf '\n\n========= [START OF TROUBLESHOOTING] ===========\n\n' >&2
        if [ -d "$print_opam_logs_on_error_LOGDIR" ]; then
            print_opam_logs_on_error_ENV=$(common_tool_recent_logs "$print_opam_logs_on_error_LOGDIR" '*.env' | head -n 1)
            {
                if [ -n "$print_opam_logs_on_error_ENV" ]; then
                    printf '%s\n' "$print_opam_logs_on_error_ENV"
                fi
                common_tool_recent_logs "$print_opam_logs_on_error_LOGDIR" '*.out'
            } | while IFS= read -r print_opam_logs_on_error_FILE; do
                print_opam_logs_on_error_NAME=${print_opam_logs_on_error_FILE##*/}
                case "$print_opam_logs_on_error_NAME" in
                    log-* | ocaml-variants-*) continue ;;
                esac
                printf '\n\n========= [TROUBLESHOOTING] %s ===========\n\n' "$print_opam_logs_on_error_NAME" >&2
                cat "$print_opam_logs_on_error_FILE" >&2
            done
        fi
        printf '\n\nThe command %s failed with exit code %s. Scroll up to see the [TROUBLESHOOTING] logs that begin at the [START OF TROUBLESHOOTING] line\n' "$*" "$print_opam_logs_on_error_STATUS" >&2
    fi
    exit "$print_opam_logs_on_error_STATUS"
}

# --- running in the platform ----------------------------------------------

# common_tool_single_quote WORD: prints WORD in single quotes for the shell,
# byte for byte. Pure shell: it runs for every word of every opam command.
common_tool_single_quote() {
    common_tool_single_quote_REST=$1
    printf "'"
    while :; do
        case "$common_tool_single_quote_REST" in
            *\'*)
                printf '%s' "${common_tool_single_quote_REST%%\'*}"
                printf "'\\\\''"
                common_tool_single_quote_REST=${common_tool_single_quote_REST#*\'}
                ;;
            *)
                printf '%s' "$common_tool_single_quote_REST"
                break
                ;;
        esac
    done
    printf "'"
}

# exec_in_platform [-c] ABI COMMAND...: runs the command through
# _within_dev.sh with only the system PATH, the prehooks
# PLATFORM_EXEC_PRE_SINGLE (a file to source) and PLATFORM_EXEC_PRE_DOUBLE
# (statements whose output is sourced) and, with -c, the compiler's
# environment. Returns the command's status (errexit ends the caller).
exec_in_platform() {
    exec_in_platform_COMPILER=
    if [ "${1:-}" = -c ]; then
        exec_in_platform_COMPILER=ON
        shift
    fi
    exec_in_platform_ABI=$1
    shift
    if [ "$exec_in_platform_ABI" = dev ]; then
        printf 'FATAL: exec_in_platform() must not have VELQABI=dev\n' >&2
        exit 107
    fi
    exec_in_platform_COUNT=$((${exec_in_platform_COUNT:-0} + 1))
    exec_in_platform_FILE=$WORK/exec_in_platform.$exec_in_platform_COUNT.sh
    autodetect_posix_shell
    {
        printf 'exec '
        common_tool_single_quote "$VELQ_POSIX_SHELL"
        printf ' '
        common_tool_single_quote "$VELQDIR/vendor/librt/unix/_within_dev.sh"
        printf ' -p '
        common_tool_single_quote "$exec_in_platform_ABI"
        printf ' -0 '
        common_tool_single_quote "${PLATFORM_EXEC_PRE_SINGLE:-}"
        printf ' -1 '
        common_tool_single_quote "${PLATFORM_EXEC_PRE_DOUBLE:-}"
        if [ -n "$exec_in_platform_COMPILER" ]; then
            printf ' -c'
        fi
        printf ' --'
        for exec_in_platform_ARG in "$@"; do
            printf ' '
            common_tool_single_quote "$exec_in_platform_ARG"
        done
        printf '\n'
    } >"$exec_in_platform_FILE"
    log_shell "$exec_in_platform_FILE"
}
