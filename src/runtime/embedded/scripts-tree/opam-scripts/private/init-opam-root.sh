#!/bin/sh
# Creates or updates the user's opam root: "opam init" when the root has no
# configuration yet (or on request), the distribution's versioned package
# repository and the central opam repository, and the MSYS2 environment and
# download settings of the root's global configuration. Idempotent: what is
# already done is read from the root itself, so this is also the upgrade
# path of an existing root.
set -euf

# The addresses of the repositories, fixed when the program is built.
VELQ_OMBRIX_REPOSITORY_URL='git+https://github.com/velq/ombrix-opam-repository.git'
VELQ_CENTRAL_REPOSITORY_URL='git+https://github.com/ocaml/opam-repository.git'

usage() {
    printf '%s\n' \
        'Usage:' \
        '    init-opam-root.sh -h                   Display this help message' \
        '    init-opam-root.sh -p VELQABI [options] Create or update the opam root' \
        'Options:' \
        '    -p VELQABI: The target ABI. Required; "dev" is not accepted' \
        '    -r OPAMROOT: Use that directory as the opam root' \
        '    -d STATEDIR: Use STATEDIR/opam as the opam root, its OCaml evaluations' \
        '       pointed at the OCaml home of -v. Not together with -r' \
        '    -o OPAMEXE_OR_HOME: The opam executable, or the opam home holding bin/opam' \
        '    -v OCAMLVERSION_OR_HOME: An OCaml home whose bin comes first on PATH, or a version' \
        '    -a: Use the repository carried in the scripts directory (a local copy)' \
        '    -e OMBRIX_REPO: The address of the distribution repository' \
        '    -c CENTRAL_REPO: The address of the central repository' \
        '    -x: Disable sandboxing' \
        '    -i: Re-initialise the opam root' \
        '    -g GIT_EXECUTABLE: The git to use' >&2
}

PLATFORM=
VELQ_OPAM_ROOT=
STATEDIR=
OPAMEXE=
OPAMEXE_OR_HOME=
OCAMLVERSION_OR_HOME=
LOCAL_MODE=OFF
OMBRIX_REPO=
CENTRAL_REPO=
DISABLE_SANDBOXING=OFF
REINIT=OFF
GIT_EXECUTABLE=
while getopts ':hp:r:d:o:v:ac:xie:g:' opt; do
    case "$opt" in
        h) usage; exit 0 ;;
        p) PLATFORM=$OPTARG ;;
        r) VELQ_OPAM_ROOT=$OPTARG ;;
        d) STATEDIR=$OPTARG ;;
        o) OPAMEXE_OR_HOME=$OPTARG ;;
        v) OCAMLVERSION_OR_HOME=$OPTARG ;;
        a) LOCAL_MODE=ON ;;
        c) CENTRAL_REPO=$OPTARG ;;
        x) DISABLE_SANDBOXING=ON ;;
        i) REINIT=ON ;;
        e) OMBRIX_REPO=$OPTARG ;;
        g) GIT_EXECUTABLE=$OPTARG ;;
        :) printf 'The option -%s needs a value\n' "$OPTARG" >&2; usage; exit 1 ;;
        *) printf 'This is not an option: -%s\n' "$OPTARG" >&2; usage; exit 1 ;;
    esac
done
shift $((OPTIND - 1))
if [ -z "$PLATFORM" ]; then
    printf 'Missing -p VELQABI option\n' >&2
    usage
    exit 1
fi
if [ "$PLATFORM" = dev ]; then
    usage
    exit 1
fi
if [ -n "$STATEDIR" ] && [ -n "$VELQ_OPAM_ROOT" ]; then
    printf 'Both -d and -r cannot be specified at the same time\n' >&2
    usage
    exit 1
fi
# refuse_option_like_address KIND OPTION ADDRESS: opam takes an address
# that begins with "-" for one of its options ("--help" even ends the
# command as if it were done), and after "--" for a path relative to the
# current directory: neither is the repository the caller named.
refuse_option_like_address() {
    case $3 in
        -*)
            printf 'FATAL: The %s repository (-%s %s) has an address that begins with -, which opam would read as an option\n' "$1" "$2" "$3" >&2
            usage
            exit 1
            ;;
    esac
}
refuse_option_like_address distribution e "$OMBRIX_REPO"
refuse_option_like_address central c "$CENTRAL_REPO"
if [ -z "$CENTRAL_REPO" ]; then
    CENTRAL_REPO=$VELQ_CENTRAL_REPOSITORY_URL
fi
export VELQ_OPAM_ROOT STATEDIR OPAMEXE_OR_HOME

if [ -z "${VELQDIR:-}" ]; then
    VELQDIR=$(cd "$(dirname "$0")/../../../../.." && pwd)
fi
export VELQDIR
# shellcheck source=/dev/null # checked on its own
. "$VELQDIR/vendor/librt/unix/_common_tool.sh"

if [ -n "$OCAMLVERSION_OR_HOME" ] && common_tool_is_absolute "$OCAMLVERSION_OR_HOME"; then
    OCAMLVERSION_OR_HOME=$(common_tool_dir_path "$OCAMLVERSION_OR_HOME")
fi
FEATURE_POST_OPAM_2_2_BETA2=OFF
if [ "${VELQ_FEATURE_FLAG_POST_OPAM_2_2_BETA2:-}" = ON ]; then
    printf 'Using feature flag: VELQ_FEATURE_FLAG_POST_OPAM_2_2_BETA2\n' >&2
    FEATURE_POST_OPAM_2_2_BETA2=ON
fi

# --- git and the parent home -------------------------------------------------

set_velqparenthomedir
VELQPARENTHOME_UNIX=$(common_tool_unix "$VELQPARENTHOME_BUILDHOST")
autodetect_system_path_with_git_before_usr_bin
if [ -z "$GIT_EXECUTABLE" ]; then
    GIT_EXECUTABLE=$(PATH=$VELQ_SYSTEM_PATH command -v git 2>/dev/null || true)
fi
GIT_LOCATION_MIXED=
if [ -n "$GIT_EXECUTABLE" ]; then
    GIT_LOCATION_MIXED=$(common_tool_mixed "$(dirname "$GIT_EXECUTABLE")")
fi

# --- the distribution repository's source ----------------------------------

# shellcheck disable=SC2154 # read from .velqroot by _common_tool.sh
OMBRIX_NAME=ombrix-$velq_root_version
if [ -n "$OMBRIX_REPO" ]; then
    OMBRIX_URL=$OMBRIX_REPO
elif [ "$LOCAL_MODE" = ON ]; then
    LOCAL_REPOS_UNIX=$VELQPARENTHOME_UNIX/repos
    LOCAL_REPO_UNIX=$LOCAL_REPOS_UNIX/$velq_root_version/ombrix-opam-repository
    if [ ! -e "$LOCAL_REPOS_UNIX/$velq_root_version.complete" ]; then
        LOCAL_REPO_SOURCE=$VELQDIR/vendor/ombrix-opam-repository
        if [ ! -d "$LOCAL_REPO_SOURCE" ]; then
            printf 'FATAL: The scripts directory %s carries no repository at vendor/ombrix-opam-repository\n' "$VELQDIR" >&2
            exit 107
        fi
        mkdir -p "$LOCAL_REPOS_UNIX/$velq_root_version"
        if has_rsync; then
            spawn_rsync -ap "$LOCAL_REPO_SOURCE/" "$LOCAL_REPO_UNIX/"
        else
            # A copy interrupted earlier is made again from scratch.
            rm -rf "$LOCAL_REPO_UNIX"
            cp -R "$LOCAL_REPO_SOURCE" "$LOCAL_REPO_UNIX"
        fi
        touch "$LOCAL_REPOS_UNIX/$velq_root_version.complete"
    fi
    OMBRIX_URL=$(common_tool_mixed "$LOCAL_REPO_UNIX")
else
    OMBRIX_URL=$VELQ_OMBRIX_REPOSITORY_URL#$velq_root_version
fi

# --- opam and its root ---------------------------------------------------------

set_opamexe
set_opamrootdir
OPAMROOT_UNIX=$(common_tool_unix "$OPAMROOTDIR_BUILDHOST")
# opam would replace whatever is there by a new root.
if [ -e "$OPAMROOT_UNIX" ] && [ ! -d "$OPAMROOT_UNIX" ]; then
    printf 'FATAL: The opam root %s exists and is not a directory\n' "$OPAMROOTDIR_BUILDHOST" >&2
    exit 107
fi

PLATFORM_OPAM_EXEC=$VELQDIR/vendor/pkgrt/src/unix/private/platform-opam-exec.sh

# opam_exec [--return-error-code] SUBCOMMAND ARGS...: one opam command, run
# through the opam command runner and logged.
opam_exec() {
    opam_exec_RETURN=
    if [ "${1:-}" = --return-error-code ]; then
        opam_exec_RETURN=$1
        shift
    fi
    if [ -n "$OCAMLVERSION_OR_HOME" ]; then
        set -- -v "$OCAMLVERSION_OR_HOME" -- "$@"
    else
        set -- -- "$@"
    fi
    set -- "$PLATFORM_OPAM_EXEC" -p "$PLATFORM" -r "$OPAMROOTDIR_BUILDHOST" -o "${OPAMEXE_OR_HOME:-$OPAMEXE}" "$@"
    if [ -n "$opam_exec_RETURN" ]; then
        log_trace --return-error-code "$@"
    else
        log_trace "$@"
    fi
}

# --- init --------------------------------------------------------------------------

# run_opam_init return|fatal [--reinit]: "opam init" with the platform's
# options; "return" hands a failure back, "fatal" ends the script with it.
run_opam_init() {
    run_opam_init_ON_FAILURE=$1
    shift
    set -- init --yes --no-setup --bare "$@"
    if [ -x /usr/bin/cygpath ]; then
        set -- "$@" --disable-sandboxing
        if [ "$FEATURE_POST_OPAM_2_2_BETA2" = ON ]; then
            set -- "$@" "--cygwin-location=$(/usr/bin/cygpath -am /)" "--git-location=$GIT_LOCATION_MIXED"
        fi
    elif [ -n "${WSL_DISTRO_NAME:-}" ] || [ -n "${WSL_INTEROP:-}" ]; then
        set -- "$@" --disable-sandboxing
    elif [ -n "${DEFAULT_DOCKCROSS_IMAGE:-}" ] || [ -e /dockcross ]; then
        set -- "$@" --disable-sandboxing
    elif [ "$DISABLE_SANDBOXING" = ON ]; then
        set -- "$@" --disable-sandboxing
    fi
    # The addresses are the caller's: after "--", as on every repository
    # command below, opam never reads one as an option.
    set -- "$@" -- default "$CENTRAL_REPO"
    if [ "$run_opam_init_ON_FAILURE" = return ]; then
        opam_exec --return-error-code "$@"
    else
        opam_exec "$@"
    fi
}

CENTRAL_ADDED=OFF
if [ ! -e "$OPAMROOT_UNIX/config" ] || [ "$REINIT" = ON ]; then
    if [ "$REINIT" = ON ]; then
        FIRST_INIT_OPTIONS=--reinit
    else
        FIRST_INIT_OPTIONS=
    fi
    # shellcheck disable=SC2086 # one option or none
    if ! run_opam_init return $FIRST_INIT_OPTIONS; then
        sleep 10
        run_opam_init fatal --reinit
    fi
    CENTRAL_ADDED=ON
fi

# --- OCaml evaluations of a state directory's root ------------------------

if [ -n "$STATEDIR" ] && [ -n "$OCAMLVERSION_OR_HOME" ] && common_tool_is_absolute "$OCAMLVERSION_OR_HOME"; then
    validate_and_explore_ocamlhome "$OCAMLVERSION_OR_HOME"
    OCAMLC_ABS=$VELQ_OCAMLHOME_ABSBINDIR_MIXED/ocamlc
    # In the config, the program is an OCaml string; in the "sh -c" command
    # lines it is also quoted for the shell.
    OCAMLC_STRING=$(escape_arg_as_ocaml_string "$OCAMLC_ABS")
    OCAMLC_SHELL_STRING=$(escape_arg_as_ocaml_string "'$(printf '%s' "$OCAMLC_ABS" | sed "s/'/'\\\\''/g")'")
    OCAMLC_STRING=$OCAMLC_STRING OCAMLC_SHELL_STRING=$OCAMLC_SHELL_STRING awk '
        function replace_all(text, old, new,    out, at) {
            out = ""
            while ((at = index(text, old)) > 0) {
                out = out substr(text, 1, at - 1) new
                text = substr(text, at + length(old))
            }
            return out text
        }
        /^eval-variables:/ { inside = 1 }
        inside && /^]/ { inside = 0 }
        inside {
            $0 = replace_all($0, "\"ocamlc -config", "\"" ENVIRON["OCAMLC_SHELL_STRING"] " -config")
            $0 = replace_all($0, "\"ocamlc\"", "\"" ENVIRON["OCAMLC_STRING"] "\"")
        }
        { print }
    ' "$OPAMROOT_UNIX/config" >"$WORK/config.new"
    if ! cmp -s "$OPAMROOT_UNIX/config" "$WORK/config.new"; then
        cp "$WORK/config.new" "$OPAMROOT_UNIX/config.new"
        mv "$OPAMROOT_UNIX/config.new" "$OPAMROOT_UNIX/config"
    fi
fi

# --- download command ------------------------------------------------------

if is_unixy_windows_build_machine; then
    if ! grep -q '^download-command: wget' "$OPAMROOT_UNIX/config"; then
        opam_exec option --yes --global download-command=wget
    fi
fi

# --- repositories --------------------------------------------------------------

# What opam knows of the root's repositories is its configuration, not the
# files under repo/: a configuration that opam wrote anew (after losing the
# old one) lists only the central repository, while the files of the others
# are still there.
LISTED_REPOSITORIES=$(opam_exec repository list --all --short --yes | tr -d '\r')

# is_repository_listed NAME
is_repository_listed() {
    printf '%s\n' "$LISTED_REPOSITORIES" | grep -qxF -- "$1"
}

# has_repository_files NAME: the root holds the repository's files (opam
# 2.1 keeps them as an archive).
has_repository_files() {
    [ -e "$OPAMROOT_UNIX/repo/$1" ] || [ -e "$OPAMROOT_UNIX/repo/$1.tar.gz" ]
}

# forget_repository_files NAME: the files of a repository that the
# configuration does not list, which opam would take for a repository of
# that name and refuse to add it. They go, and nothing else: which
# repositories each switch selects, and a new switch by default, is kept
# in the switches' and the root's configuration, which still name it when
# only repo/repos-config was lost. The repository added again under that
# name is selected as before; opam's "repository remove --all" would
# unselect it everywhere.
forget_repository_files() {
    if has_repository_files "$1"; then
        rm -rf "$OPAMROOT_UNIX/repo/$1" "$OPAMROOT_UNIX/repo/$1.tar.gz"
    fi
}

# set_repository_url return|fatal NAME URL [OPTION...]: "repository
# set-url", which also fetches the repository from the address; "return"
# hands a failure back, "fatal" ends the script with it. opam 2.1 ends 0
# when the fetch fails, having only said so on its error output (and left
# the repository without its files): that is a failure too, with the
# status opam gives a failed "repository add" (40).
set_repository_url() {
    set_repository_url_ON_FAILURE=$1
    set_repository_url_NAME=$2
    set_repository_url_URL=$3
    shift 3
    set -- repository set-url --yes "$@" -- "$set_repository_url_NAME" "$set_repository_url_URL"
    if [ "$set_repository_url_ON_FAILURE" = return ]; then
        set -- --return-error-code "$@"
    fi
    # A subshell: the runner's error output is read even when the command
    # ends the script.
    set_repository_url_STATUS=0
    (opam_exec "$@") 2>"$WORK/set-url.err" || set_repository_url_STATUS=$?
    cat "$WORK/set-url.err" >&2
    if [ "$set_repository_url_STATUS" -ne 0 ]; then
        if [ "$set_repository_url_ON_FAILURE" = fatal ]; then
            exit "$set_repository_url_STATUS"
        fi
        return "$set_repository_url_STATUS"
    fi
    # "[ERROR]" may be coloured.
    if ! grep -q 'ERROR.*Could not update repository' "$WORK/set-url.err"; then
        return 0
    fi
    if [ "$set_repository_url_ON_FAILURE" = fatal ]; then
        printf 'FATAL: opam could not fetch the repository %s from %s\n' "$set_repository_url_NAME" "$set_repository_url_URL" >&2
        exit 40
    fi
    printf 'opam could not fetch the repository %s from %s\n' "$set_repository_url_NAME" "$set_repository_url_URL" >&2
    return 40
}

if ! is_repository_listed "$OMBRIX_NAME"; then
    forget_repository_files "$OMBRIX_NAME"
    opam_exec repository add --yes --dont-select --rank=1 -- "$OMBRIX_NAME" "$OMBRIX_URL"
elif [ -n "$OMBRIX_REPO" ]; then
    set_repository_url fatal "$OMBRIX_NAME" "$OMBRIX_REPO"
fi

if [ "$CENTRAL_ADDED" = OFF ]; then
    if ! is_repository_listed default; then
        if [ -d "$OPAMROOT_UNIX/repo" ]; then
            ls -l "$OPAMROOT_UNIX/repo" >&2
        fi
        forget_repository_files default
        opam_exec repository add --yes --dont-select --rank=3 -- default "$CENTRAL_REPO"
    else
        # Setting the address also fetches the repository, which a flaky
        # network may refuse for a moment.
        if ! set_repository_url return default "$CENTRAL_REPO" --all; then
            sleep 2
            if ! set_repository_url return default "$CENTRAL_REPO" --all; then
                sleep 8
                set_repository_url fatal default "$CENTRAL_REPO" --all
            fi
        fi
    fi
fi

# --- MSYS2 variables -----------------------------------------------------------

if [ -n "${MSYSTEM:-}" ] && [ -x /usr/bin/cygpath ]; then
    MSYS2_NATIVEDIR=$(/usr/bin/cygpath -aw /)
    opam_exec var --global os-distribution=msys2 --yes
    opam_exec var --global "msystem=${MSYSTEM:-}" --yes
    opam_exec var --global "msystem-prefix=${MSYSTEM_PREFIX:-}" --yes
    opam_exec var --global "msystem-carch=${MSYSTEM_CARCH:-}" --yes
    opam_exec var --global "msystem-chost=${MSYSTEM_CHOST:-}" --yes
    opam_exec var --global "mingw-chost=${MINGW_CHOST:-}" --yes
    opam_exec var --global "mingw-prefix=${MINGW_PREFIX:-}" --yes
    opam_exec var --global "mingw-package-prefix=${MINGW_PACKAGE_PREFIX:-}" --yes
    opam_exec var --global "msys2-nativedir=$MSYS2_NATIVEDIR" --yes
    opam_exec option --yes --global depext=false
    if [ "$FEATURE_POST_OPAM_2_2_BETA2" = OFF ]; then
        PACMAN_DOUBLED=$(/usr/bin/cygpath -aw /usr/bin/pacman.exe | sed 's/\\/\\\\/g')
        if ! opam_exec --return-error-code option --yes --global "sys-pkg-manager-cmd+=[\"msys2\" \"$PACMAN_DOUBLED\"]"; then
            opam_exec var --global "sys-pkg-manager-cmd-msys2=$PACMAN_DOUBLED" --yes
        fi
    fi
fi

# --- what the root holds now ---------------------------------------------------

printf '=== opam repository list --all ===\n'
opam_exec repository list --all --yes
printf '=== opam var --global ===\n'
opam_exec var --global --yes
