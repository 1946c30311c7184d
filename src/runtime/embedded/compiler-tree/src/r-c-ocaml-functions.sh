#!/bin/sh
# Its settings and results are used by the scripts that source it.
# shellcheck disable=SC2034
# Functions shared by the steps of the compiler build (r-c-ocaml-*.sh).
# Sourced after the shell function library; defines functions and the build
# settings below, nothing else.

# ------------------------------------------------------------------------
# Build settings. Each may be given in the environment instead.

# Where the OCaml sources are fetched from when a commit is asked for.
VELQ_OCAML_GIT_URL=${VELQ_OCAML_GIT_URL:-https://github.com/ocaml/ocaml.git}
# The flexdll 0.39 source archive (Windows targets only) and its SHA-256
# digest. Nothing is downloaded unchecked: without a digest the download is
# refused.
VELQ_FLEXDLL_URL=${VELQ_FLEXDLL_URL:-https://github.com/ocaml/flexdll/archive/refs/tags/0.39.tar.gz}
VELQ_FLEXDLL_SHA256=${VELQ_FLEXDLL_SHA256:-}
# The author of the patch commits, and the committer of every commit the
# build makes, so that a machine without a configured git identity builds.
VELQ_PATCH_AUTHOR_NAME=${VELQ_PATCH_AUTHOR_NAME:-VelQ Build}
VELQ_PATCH_AUTHOR_EMAIL=${VELQ_PATCH_AUTHOR_EMAIL:-velq-build@users.noreply.invalid}
VELQ_GIT_COMMITTER_NAME=${VELQ_GIT_COMMITTER_NAME:-VelQ Build}
VELQ_GIT_COMMITTER_EMAIL=${VELQ_GIT_COMMITTER_EMAIL:-velq-build@users.noreply.invalid}
# The date of every patch commit: the patched tree is the same commit on
# every machine.
VELQ_PATCH_DATE='Sat, 1 Jan 2000 00:00:00 +0000'

# Fixed names of the build.
BOOTSTRAPNAME=100co
SRCTREE_TAG=r-c-ocaml-1-setup-srctree
DEFAULT_MSVS_PREFERENCE='VS16.*;VS15.*;VS14.0'

# Programs of an OCaml installation that a rebuild removes first from
# <target>/bin (with and without .exe).
OCAML_INSTALLED_PROGRAMS='flexlink ocaml ocamlc.byte ocamlc ocamlc.opt
ocamlcmt ocamlcp.byte ocamlcp ocamlcp.opt ocamldebug ocamldep.byte ocamldep
ocamldep.opt ocamldoc ocamldoc.opt ocamllex.byte ocamllex ocamllex.opt
ocamlmklib.byte ocamlmklib ocamlmklib.opt ocamlmktop.byte ocamlmktop
ocamlmktop.opt ocamlnat ocamlobjinfo.byte ocamlobjinfo ocamlobjinfo.opt
ocamlopt.byte ocamlopt ocamlopt.opt ocamloptp.byte ocamloptp ocamloptp.opt
ocamlprof.byte ocamlprof ocamlprof.opt ocamlrun ocamlrund ocamlruni
ocamlyacc ocamltest ocamltest.opt'

# Every git command of the build carries the build's committer identity on
# its command line. The function keeps git's name so that log_trace shows
# the whole git command line.
git() {
    command git -c user.name="$VELQ_GIT_COMMITTER_NAME" -c user.email="$VELQ_GIT_COMMITTER_EMAIL" \
        -c advice.detachedHead=false "$@"
}

# ------------------------------------------------------------------------
# Version stems.

# ocaml_version_stems VERSION: sets OCAML_STEM_1 (major), OCAML_STEM_2
# (minor) and OCAML_STEM_3 (patch level) of an OCaml version such as
# "4.14.1" or "4.14.2+dev0". A version outside the supported ones ends the
# script with status 123.
ocaml_version_stems() {
    ocaml_version_stems_V=$1
    # "+dev", "~alpha1" and similar suffixes do not change the stems
    ocaml_version_stems_BASE=${ocaml_version_stems_V%%[+~]*}
    case $ocaml_version_stems_BASE in
        4.*) OCAML_STEM_1=4 ;;
        5.*) OCAML_STEM_1=5 ;;
        *) printf 'FATAL: Unsupported stemming case 1 for version %s\n' "$ocaml_version_stems_V" >&2; exit 123 ;;
    esac
    case $ocaml_version_stems_BASE in
        4.11 | 4.11.*) OCAML_STEM_2=4_11 ;;
        4.12 | 4.12.*) OCAML_STEM_2=4_12 ;;
        4.13 | 4.13.*) OCAML_STEM_2=4_13 ;;
        4.14 | 4.14.*) OCAML_STEM_2=4_14 ;;
        5.0 | 5.0.* | 5.00 | 5.00.*) OCAML_STEM_2=5_00 ;;
        5.01 | 5.01.*) OCAML_STEM_2=5_01 ;;
        5.1 | 5.1.*) OCAML_STEM_2=5_1 ;;
        5.2 | 5.2.*) OCAML_STEM_2=5_2 ;;
        *) printf 'FATAL: Unsupported stemming case 2 for version %s\n' "$ocaml_version_stems_V" >&2; exit 123 ;;
    esac
    # The patch level: every MAJOR.MINOR.PATCH of the minors above has one,
    # so that the 4.11 to 4.13 minors (pinned releases among them) build.
    ocaml_version_stems_PATCH=${ocaml_version_stems_BASE#*.*.}
    case $ocaml_version_stems_BASE in
        4.14.0) OCAML_STEM_3=4_14_0 ;;
        4.14.1) OCAML_STEM_3=4_14_1 ;;
        4.14.2) OCAML_STEM_3=4_14_2 ;;
        *.*.*.* | *.*.) OCAML_STEM_3= ;;
        *.*.*)
            case $ocaml_version_stems_PATCH in
                *[!0-9]*) OCAML_STEM_3= ;;
                *) OCAML_STEM_3=$(printf '%s' "$ocaml_version_stems_BASE" | tr . _) ;;
            esac ;;
        *) OCAML_STEM_3= ;;
    esac
    if [ -z "$OCAML_STEM_3" ]; then
        printf 'FATAL: Unsupported stemming case 3 for version %s\n' "$ocaml_version_stems_V" >&2
        exit 123
    fi
}

# flexdll_version_stems VERSION: sets FLEXDLL_STEM_1 ("0") and FLEXDLL_STEM_2
# ("0_39", "0_42", or empty for a version that has no patches).
flexdll_version_stems() {
    FLEXDLL_STEM_1=0
    case $1 in
        0.39 | 0.39.*) FLEXDLL_STEM_2=0_39 ;;
        0.42 | 0.42.*) FLEXDLL_STEM_2=0_42 ;;
        *) FLEXDLL_STEM_2= ;;
    esac
}

# list_patches PATCHDIR CATEGORY KIND STEM...: prints the patch files that
# apply, one per line: for each stem in order, the category's "common"
# patches and then its KIND ("host" or "cross") patches, each group sorted
# bytewise. A reproducible tree carries only the patches that its build
# considered, so that of a version without any has no PATCHDIR: none apply.
list_patches() {
    list_patches_DIR=$1
    list_patches_CAT=$2
    list_patches_KIND=$3
    shift 3
    [ -d "$list_patches_DIR" ] || return 0
    for list_patches_STEM in "$@"; do
        [ -n "$list_patches_STEM" ] || continue
        for list_patches_K in common "$list_patches_KIND"; do
            find "$list_patches_DIR" -maxdepth 1 -type f \
                -name "$list_patches_CAT-$list_patches_K-$list_patches_STEM-*.patch" |
                LC_ALL=C sort
        done
    done
}

# apply_patch SRCDIR PATCHFILE: commits the patch onto the source tree
# with a fixed author, subject and date. The subject names the patch's
# category and kind, taken from its name (<category>-<kind>-<stem>-...).
apply_patch() {
    apply_patch_SRC=$1
    apply_patch_FILE=$2
    apply_patch_NAME=$(basename "$apply_patch_FILE")
    apply_patch_CAT=${apply_patch_NAME%%-*}
    apply_patch_KIND=${apply_patch_NAME#*-}
    apply_patch_KIND=${apply_patch_KIND%%-*}
    apply_patch_MAIL="$WORK/$apply_patch_NAME.mail"
    {
        printf 'From: %s <%s>\n' "$VELQ_PATCH_AUTHOR_NAME" "$VELQ_PATCH_AUTHOR_EMAIL"
        printf 'Date: %s\n' "$VELQ_PATCH_DATE"
        printf 'Subject: Ombrix %s %s patch %s\n' "$apply_patch_CAT" "$apply_patch_KIND" "$apply_patch_NAME"
        printf '\nReproducible patch\n---\n'
        cat "$apply_patch_FILE"
    } >"$apply_patch_MAIL"
    # The author date is the mail's date and the commit date follows it, so
    # the patched tree is the same commit wherever it is built.
    log_trace git -C "$apply_patch_SRC" am --committer-date-is-author-date "$apply_patch_MAIL"
    rm -f "$apply_patch_MAIL"
}

# abort_interrupted_am SRCDIR: an earlier run that stopped inside "git am"
# leaves it half done; abort it so the tree can be reset.
abort_interrupted_am() {
    if [ -d "$1/.git/rebase-apply" ]; then
        git -C "$1" am --abort || true
    fi
}

# ------------------------------------------------------------------------
# Installation.

# remove_previous_installation TARGETDIR
remove_previous_installation() {
    for remove_previous_installation_P in $OCAML_INSTALLED_PROGRAMS; do
        rm -f "$1/bin/$remove_previous_installation_P" "$1/bin/$remove_previous_installation_P.exe"
    done
    rm -rf "$1/lib/ocaml"
}

# ------------------------------------------------------------------------
# Failures of configure and make.

# print_prefixed PREFIX FILE
print_prefixed() {
    if [ -f "$2" ]; then
        sed "s/^/$1/" "$2"
    fi
}

# print_build_logs: what tells why configure or make failed, each line
# prefixed by its file.
print_build_logs() {
    print_prefixed '@config.ml+| ' utils/config.ml
    if [ ! -e Makefile.config ]; then
        print_prefixed '@config.log+| ' config.log
    fi
}

# ocaml_configure LAUNCHER ARGS...: configure through the compiler launcher
ocaml_configure() {
    ocaml_configure_LAUNCHER=$1
    shift
    "$ocaml_configure_LAUNCHER" ./configure "$@"
}

# ocaml_make ARGS...: make with the build's parallelism, under the
# compiler's environment when MAKE_LAUNCHER names one.
ocaml_make() {
    if [ "${VELQ_BUILD_TRACE:-OFF}" = ON ]; then
        OCAMLPARAM='_,verbose=1'
        export OCAMLPARAM
    fi
    if [ -n "${MAKE_LAUNCHER:-}" ]; then
        "$MAKE_LAUNCHER" make -j "$NUMCPUS" -l "$NUMCPUS" "$@"
    else
        make -j "$NUMCPUS" -l "$NUMCPUS" "$@"
    fi
}

# run_make ARGS...: ocaml_make, and on failure the logs and status 107.
run_make() {
    run_make_STATUS=0
    log_trace --return-error-code ocaml_make "$@" || run_make_STATUS=$?
    if [ "$run_make_STATUS" -ne 0 ]; then
        printf 'FATAL: make %s failed\n' "$*" >&2
        print_build_logs >&2
        exit 107
    fi
}

# ------------------------------------------------------------------------
# Paths.

# list_join SEP LIST...: list_join_RETVAL is the non-empty entries of the
# SEP-separated lists, in order, joined by SEP. An empty entry of a search
# list (PATH, or the Visual Studio compiler's LIB and INCLUDE) would make
# the current directory one of the places searched.
list_join() {
    list_join_SEP=$1
    shift
    list_join_RETVAL=
    for list_join_LIST in "$@"; do
        while [ -n "$list_join_LIST" ]; do
            list_join_ENTRY=${list_join_LIST%%"$list_join_SEP"*}
            if [ "$list_join_ENTRY" = "$list_join_LIST" ]; then
                list_join_LIST=
            else
                list_join_LIST=${list_join_LIST#*"$list_join_SEP"}
            fi
            if [ -n "$list_join_ENTRY" ]; then
                list_join_RETVAL=${list_join_RETVAL:+$list_join_RETVAL$list_join_SEP}$list_join_ENTRY
            fi
        done
    done
}

# resolve_subdir NAME VALUE TARGETDIR: prints VALUE as a path relative to
# TARGETDIR; an absolute VALUE must lie below it.
resolve_subdir() {
    case $2 in
        /*)
            case $2 in
                "$3") printf '.' ;;
                "$3"/*) printf '%s' "${2#"$3"/}" ;;
                *)
                    printf 'FATAL: Could not resolve %s=%s as a subdirectory of %s\n' "$1" "$2" "$3" >&2
                    exit 107 ;;
            esac ;;
        *) printf '%s' "$2" ;;
    esac
}

# physical_path PATH: the absolute path with every symbolic link of its
# directories resolved (PATH must exist).
physical_path() {
    if [ -d "$1" ]; then
        (cd "$1" && pwd -P)
    else
        printf '%s/%s' "$(cd "$(dirname "$1")" && pwd -P)" "$(basename "$1")"
    fi
}

# same_path A B: status 0 when both exist and are the same file or
# directory.
same_path() {
    [ -e "$1" ] && [ -e "$2" ] && [ "$(physical_path "$1")" = "$(physical_path "$2")" ]
}

# ocaml_host_triplet_for ABI: prints the --host/--target triplet of a
# Unix ABI (empty when configure is left to guess it).
ocaml_host_triplet_for() {
    case $1 in
        linux_x86_64) printf 'x86_64-none-linux' ;;
        linux_x86) printf 'i686-none-linux' ;;
        darwin_x86_64 | darwin_arm64)
            ocaml_host_triplet_for_ARCH=x86_64
            if [ "$1" = darwin_arm64 ]; then ocaml_host_triplet_for_ARCH=aarch64; fi
            build-aux/config.guess | sed "s/^[^-]*-/$ocaml_host_triplet_for_ARCH-/" ;;
        *) ;;
    esac
}
