#!/bin/sh
# Step 1 of the compiler build: gets the OCaml sources at a commit or from a
# local directory, applies the carried patches as commits, and writes the
# reproducible tree <target>/share/velq/repro/100co whose "-noargs" scripts
# rerun every step with the arguments computed here.
set -euf

usage() {
    printf '%s\n' \
        "r-c-ocaml-1-setup.sh -d VELQDIR -t TARGETDIR -v COMMIT_TAG_OR_DIR [options]" \
        "  -d DIR   The directory holding .velqroot (the extracted scripts)" \
        "  -t DIR   Target directory for the compiler" \
        "  -v X     OCaml source: a git commit or tag, or a local directory" \
        "  -u X     Deprecated spelling of -v" \
        "  -a ABIS  Cross compilers: ABI=SCRIPT entries separated by ;" \
        "  -b PREF  Visual Studio preference (default $DEFAULT_MSVS_PREFERENCE)" \
        "  -c FILE  An older ocamlc.opt that speeds up the build" \
        "  -e ABI   Host ABI (default VELQ_HOST_ABI, else the build machine)" \
        "  -k FILE  Host ABI script (a configure-environment adapter)" \
        "  -l FLAGS flexlink flags" \
        "  -m ARGS  Host configure arguments (repeatable)" \
        "  -n ARGS  Target configure arguments (repeatable)" \
        "  -r       Runtime and libraries only" \
        "  -f DIR   Source subdirectory (default src/ocaml)" \
        "  -p DIR   Host installation subdirectory (default .)" \
        "  -g DIR   Cross installation subdirectory (default opt/mlcross)" \
        "  -o DIR   Template directory to copy the sources from" \
        "  -x       Drop object files at the end" \
        "  -z       Drop .git directories at the end" \
        "  -h       This help" >&2
}

# Defaults of the fixed names; the functions file repeats them once loaded.
DEFAULT_MSVS_PREFERENCE='VS16.*;VS15.*;VS14.0'

VELQDIR=
TARGETDIR=
GIT_COMMITID_TAG_OR_DIR=
TARGETABIS=
# Not MSVS_PREFERENCE, which the clearing of the compiler environment below
# empties.
SETUP_MSVS_PREFERENCE=
HOSTABI=
HOSTABISCRIPT=
OCAMLC_OPT_EXE=
FLEXLINKFLAGS=
HOST_CONFIGUREARGS=
TARGET_CONFIGUREARGS=
RUNTIMEONLY=OFF
HOSTSRC_SUBDIR=src/ocaml
HOST_SUBDIR=.
CROSS_SUBDIR=opt/mlcross
TEMPLATEDIR=
DROP_OBJECTS=OFF
DROP_GIT=OFF

while getopts ":d:v:u:t:a:b:c:e:k:l:m:n:rf:p:g:o:xzh" opt; do
    case $opt in
        h) usage; exit 0 ;;
        d) VELQDIR=$OPTARG ;;
        v) GIT_COMMITID_TAG_OR_DIR=$OPTARG ;;
        u)
            printf 'WARNING: r-c-ocaml-1-setup.sh -u COMMIT is deprecated. Use -v option instead\n' >&2
            GIT_COMMITID_TAG_OR_DIR=$OPTARG ;;
        t) TARGETDIR=$OPTARG ;;
        a) TARGETABIS=$OPTARG ;;
        b) SETUP_MSVS_PREFERENCE=$OPTARG ;;
        c) OCAMLC_OPT_EXE=$OPTARG ;;
        e) HOSTABI=$OPTARG ;;
        k) HOSTABISCRIPT=$OPTARG ;;
        l) FLEXLINKFLAGS=$OPTARG ;;
        m) HOST_CONFIGUREARGS="${HOST_CONFIGUREARGS:+$HOST_CONFIGUREARGS }$OPTARG" ;;
        n) TARGET_CONFIGUREARGS="${TARGET_CONFIGUREARGS:+$TARGET_CONFIGUREARGS }$OPTARG" ;;
        r) RUNTIMEONLY=ON ;;
        f) HOSTSRC_SUBDIR=$OPTARG ;;
        p) HOST_SUBDIR=$OPTARG ;;
        g) CROSS_SUBDIR=$OPTARG ;;
        o) TEMPLATEDIR=$OPTARG ;;
        x) DROP_OBJECTS=ON ;;
        z) DROP_GIT=ON ;;
        :) printf 'Option -%s requires an argument\n' "$OPTARG" >&2; usage; exit 1 ;;
        \?) printf 'Invalid option: -%s\n' "$OPTARG" >&2; usage; exit 1 ;;
    esac
done
shift $((OPTIND - 1))

if [ -z "$VELQDIR" ] || [ -z "$TARGETDIR" ] || [ -z "$GIT_COMMITID_TAG_OR_DIR" ]; then
    printf 'Missing required options\n' >&2
    usage
    exit 1
fi
if [ ! -e "$VELQDIR/.velqroot" ]; then
    printf 'Expected a VELQDIR at %s but no .velqroot found\n' "$VELQDIR" >&2
    exit 1
fi
# A source that is no directory goes to git as a revision: a commit id or a
# tag name, never something git would read as one of its options.
if [ ! -d "$GIT_COMMITID_TAG_OR_DIR" ]; then
    case $GIT_COMMITID_TAG_OR_DIR in
        -*) SOURCE_REFUSED=ON ;;
        *) SOURCE_REFUSED=OFF ;;
    esac
    if [ "$SOURCE_REFUSED" = ON ] || ! git check-ref-format "refs/tags/$GIT_COMMITID_TAG_OR_DIR"; then
        printf 'FATAL: The OCaml source %s is neither a directory nor a git commit id or tag name\n' "$GIT_COMMITID_TAG_OR_DIR" >&2
        exit 1
    fi
fi
if [ "$RUNTIMEONLY" = ON ] && [ -n "$TARGETABIS" ]; then
    printf -- '-r and -a TARGETABIS cannot be used at the same time\n' >&2
    exit 1
fi
if [ -n "${VELQ_HOST_OCAML_CONFIGURE:-}" ]; then
    HOST_CONFIGUREARGS="${HOST_CONFIGUREARGS:+$HOST_CONFIGUREARGS }$VELQ_HOST_OCAML_CONFIGURE"
fi
if [ -n "${VELQ_TARGET_OCAML_CONFIGURE:-}" ]; then
    TARGET_CONFIGUREARGS="${TARGET_CONFIGUREARGS:+$TARGET_CONFIGUREARGS }$VELQ_TARGET_OCAML_CONFIGURE"
fi

# ------------------------------------------------------------------------
# Load the shared tool functions (they also source the shell library and
# give a work directory WORK).

VELQDIR=$(cd "$VELQDIR" && pwd)
export VELQDIR
# shellcheck disable=SC1091 # found at run time below VELQDIR
. "$VELQDIR/vendor/librt/unix/_common_tool.sh"
# shellcheck disable=SC1091 # found at run time below VELQDIR
. "$VELQDIR/vendor/velq-compiler/src/r-c-ocaml-functions.sh"

install -d "$TARGETDIR"
TARGETDIR=$(cd "$TARGETDIR" && pwd)
HOSTSRC_SUBDIR=$(resolve_subdir HOSTSRC_SUBDIR "$HOSTSRC_SUBDIR" "$TARGETDIR")
HOST_SUBDIR=$(resolve_subdir HOST_SUBDIR "$HOST_SUBDIR" "$TARGETDIR")
CROSS_SUBDIR=$(resolve_subdir CROSS_SUBDIR "$CROSS_SUBDIR" "$TARGETDIR")

# A local source directory is taken relative to where the setup was started.
SOURCE_IS_DIR=OFF
if [ -d "$GIT_COMMITID_TAG_OR_DIR" ]; then
    SOURCE_IS_DIR=ON
    GIT_COMMITID_TAG_OR_DIR=$(cd "$GIT_COMMITID_TAG_OR_DIR" && pwd)
fi
# A relative host ABI script is one of VELQDIR (as the rerun scripts give
# it), else one of the directory the setup was started in.
if [ -n "$HOSTABISCRIPT" ]; then
    case $HOSTABISCRIPT in
        /*) ;;
        *)
            if [ -e "$VELQDIR/$HOSTABISCRIPT" ]; then
                HOSTABISCRIPT=$VELQDIR/$HOSTABISCRIPT
            else
                HOSTABISCRIPT=$(cd "$(dirname "$HOSTABISCRIPT")" && pwd)/$(basename "$HOSTABISCRIPT")
            fi ;;
    esac
fi

cd "$VELQDIR"

VELQDIR_ABS=$VELQDIR
REPRO_RELDIR=$SHARE_REPRODUCIBLE_BUILD_RELPATH/$BOOTSTRAPNAME
if [ "$VELQDIR" = "$TARGETDIR/$REPRO_RELDIR" ]; then
    printf 'Already deployed the reproducible scripts. Replacing them as needed\n'
    VELQDIR=.
fi

if [ -z "$HOSTABI" ]; then
    if [ -n "${VELQ_HOST_ABI:-}" ]; then
        HOSTABI=$VELQ_HOST_ABI
    else
        autodetect_buildhost_arch
        HOSTABI=$BUILDHOST_ARCH
    fi
fi
if [ -z "$SETUP_MSVS_PREFERENCE" ]; then
    SETUP_MSVS_PREFERENCE=$DEFAULT_MSVS_PREFERENCE
fi
if [ -n "$OCAMLC_OPT_EXE" ] && [ ! -e "$OCAMLC_OPT_EXE" ]; then
    OCAMLC_OPT_EXE=
fi
compiler_clear_environment

# ------------------------------------------------------------------------
# The previous installation goes first.

remove_previous_installation "$TARGETDIR/$HOST_SUBDIR"

# ------------------------------------------------------------------------
# Sources.

# get_source_from_commit SRCDIR COMMIT: the commit (checked at the start)
# follows --end-of-options on git's command lines, or comes before "--" for
# checkout and reset, which take --end-of-options for a path.
get_source_from_commit() {
    get_source_from_commit_DIR=$1
    get_source_from_commit_COMMIT=$2
    install -d "$get_source_from_commit_DIR"
    abort_interrupted_am "$get_source_from_commit_DIR"
    if [ ! -e "$get_source_from_commit_DIR/Makefile" ] || [ ! -e "$get_source_from_commit_DIR/.git" ] ||
        ! git -C "$get_source_from_commit_DIR" fsck --strict --no-dangling --no-progress >/dev/null 2>&1; then
        # Start over
        rm -rf "$get_source_from_commit_DIR/.git"
        log_trace git -C "$get_source_from_commit_DIR" init -q -b master
        log_trace git -C "$get_source_from_commit_DIR" remote add origin "$VELQ_OCAML_GIT_URL"
        log_trace git -C "$get_source_from_commit_DIR" fetch --depth 1 --end-of-options origin "$get_source_from_commit_COMMIT"
        log_trace git -C "$get_source_from_commit_DIR" reset --hard FETCH_HEAD
    else
        if [ -n "$(git -C "$get_source_from_commit_DIR" status --porcelain --untracked-files=no)" ]; then
            log_trace git -C "$get_source_from_commit_DIR" stash
        fi
        # A checkout copied from a template may have no remote yet
        if ! git -C "$get_source_from_commit_DIR" remote get-url origin >/dev/null 2>&1; then
            log_trace git -C "$get_source_from_commit_DIR" remote add origin "$VELQ_OCAML_GIT_URL"
        fi
        get_source_from_commit_HEAD=$(git -C "$get_source_from_commit_DIR" rev-parse HEAD)
        if [ "$get_source_from_commit_HEAD" != "$get_source_from_commit_COMMIT" ]; then
            git -C "$get_source_from_commit_DIR" tag -d --end-of-options "$get_source_from_commit_COMMIT" >/dev/null 2>&1 || true
            log_trace git -C "$get_source_from_commit_DIR" fetch --tags origin
            if ! git -C "$get_source_from_commit_DIR" cat-file -e --end-of-options "$get_source_from_commit_COMMIT^{commit}" 2>/dev/null; then
                log_trace git -C "$get_source_from_commit_DIR" fetch --depth 1 --end-of-options origin "$get_source_from_commit_COMMIT"
                get_source_from_commit_COMMIT=FETCH_HEAD
            fi
            log_trace git -C "$get_source_from_commit_DIR" -c advice.detachedHead=false checkout -q "$get_source_from_commit_COMMIT" --
        fi
        log_trace git -C "$get_source_from_commit_DIR" reset --hard "$get_source_from_commit_COMMIT" --
    fi
    log_trace git -C "$get_source_from_commit_DIR" submodule update --init --recursive
    chmod -R u+w "$get_source_from_commit_DIR"
    log_trace git -C "$get_source_from_commit_DIR" clean -d -x -f
    log_trace git -C "$get_source_from_commit_DIR" submodule foreach --recursive git clean -d -x -f
}

# get_source_from_dir SRCDIR FROMDIR
get_source_from_dir() {
    get_source_from_dir_DIR=$1
    get_source_from_dir_FROM=$2
    if ! same_path "$get_source_from_dir_FROM" "$get_source_from_dir_DIR"; then
        if [ -d "$get_source_from_dir_DIR" ]; then
            chmod -R u+w "$get_source_from_dir_DIR"
            rm -rf "$get_source_from_dir_DIR"
        fi
        install -d "$(dirname "$get_source_from_dir_DIR")"
        log_trace cp -R "$get_source_from_dir_FROM" "$get_source_from_dir_DIR"
        chmod -R u+w "$get_source_from_dir_DIR"
        rm -f "$get_source_from_dir_DIR/.gitmodules"
        rm -rf "$get_source_from_dir_DIR/flexdll/.git"
    fi
    abort_interrupted_am "$get_source_from_dir_DIR"
    if [ ! -e "$get_source_from_dir_DIR/.git" ]; then
        log_trace git -C "$get_source_from_dir_DIR" init -q -b master
        log_trace git -C "$get_source_from_dir_DIR" add -A
        # With the patches' author and date, the same tree is the same commit
        (
            GIT_AUTHOR_DATE=$VELQ_PATCH_DATE
            GIT_COMMITTER_DATE=$VELQ_PATCH_DATE
            export GIT_AUTHOR_DATE GIT_COMMITTER_DATE
            log_trace git -C "$get_source_from_dir_DIR" -c user.name="$VELQ_PATCH_AUTHOR_NAME" \
                -c user.email="$VELQ_PATCH_AUTHOR_EMAIL" commit -q -m "OCaml source tree"
        )
        log_trace git -C "$get_source_from_dir_DIR" tag "$SRCTREE_TAG"
    fi
    if git -C "$get_source_from_dir_DIR" rev-parse -q --verify "refs/tags/$SRCTREE_TAG" >/dev/null; then
        log_trace git -C "$get_source_from_dir_DIR" reset --hard "$SRCTREE_TAG"
    fi
}

# get_source SRCDIR ABI
get_source() {
    if [ "$SOURCE_IS_DIR" = ON ]; then
        get_source_from_dir "$1" "$GIT_COMMITID_TAG_OR_DIR"
    elif [ -n "$TEMPLATEDIR" ] && [ -d "$TEMPLATEDIR" ] && [ ! -e "$1/Makefile" ]; then
        # A template checkout spares the network; the commit is then
        # checked out from it as from any reused checkout.
        get_source_from_dir "$1" "$TEMPLATEDIR"
        get_source_from_commit "$1" "$GIT_COMMITID_TAG_OR_DIR"
    else
        get_source_from_commit "$1" "$GIT_COMMITID_TAG_OR_DIR"
    fi
    if [ ! -e "$1/VERSION" ] || [ ! -e "$1/configure" ]; then
        printf 'FATAL: %s is not an OCaml source tree (no VERSION or configure)\n' "$1" >&2
        exit 107
    fi
    if is_arg_windows_platform "$2"; then
        if [ ! -s "$1/msvs-detect" ]; then
            VELQ_TARGET_ABI=$2 autodetect_compiler --msvs-detect "$1/msvs-detect"
        fi
        # flexdll is needed only to build for Windows; elsewhere the
        # download would fail offline for nothing.
        if [ ! -e "$1/flexdll/Makefile" ] && [ ! -e "$1/flexdll.tar.gz" ]; then
            if [ -z "$VELQ_FLEXDLL_SHA256" ]; then
                printf 'FATAL: No SHA-256 digest is configured for %s; it cannot be downloaded safely\n' "$VELQ_FLEXDLL_URL" >&2
                exit 107
            fi
            downloadfile "$VELQ_FLEXDLL_URL" "$1/flexdll.tar.gz" "$VELQ_FLEXDLL_SHA256"
        fi
    fi
    install "$VELQDIR/vendor/velq-compiler/src/r-c-ocaml-get_sak.make" "$1/runtime/get_sak.make"
}

# apply_patches SRCDIR KIND ABI: the OCaml patches of the tree's version,
# then (on a Unix-like Windows machine) the flexdll ones.
apply_patches() {
    apply_patches_DIR=$1
    apply_patches_KIND=$2
    ocaml_version_stems "$OCAMLVER"
    apply_patches_LIST=$(list_patches "$VELQDIR/vendor/velq-compiler/src/p" ocaml "$apply_patches_KIND" \
        "$OCAML_STEM_1" "$OCAML_STEM_2" "$OCAML_STEM_3")
    if is_unixy_windows_build_machine && [ -e "$apply_patches_DIR/flexdll/Makefile" ]; then
        flexdll_version_stems "$FLEXDLLVER"
        apply_patches_LIST="$apply_patches_LIST
$(list_patches "$VELQDIR/vendor/velq-compiler/src/p" flexdll "$apply_patches_KIND" \
            "$FLEXDLL_STEM_1" "$FLEXDLL_STEM_2")"
    fi
    for apply_patches_P in $apply_patches_LIST; do
        case $(basename "$apply_patches_P") in
            flexdll-*) apply_patch "$apply_patches_DIR/flexdll" "$apply_patches_P" ;;
            *) apply_patch "$apply_patches_DIR" "$apply_patches_P" ;;
        esac
        CONSIDERED_PATCHES="$CONSIDERED_PATCHES $(basename "$apply_patches_P")"
    done
}

# read_versions SRCDIR: OCAMLVER and FLEXDLLVER
read_versions() {
    OCAMLVER=$(head -n 1 "$1/VERSION" | tr -d '\r')
    FLEXDLLVER=
    if [ -e "$1/flexdll/Makefile" ]; then
        FLEXDLLVER=$(awk '$1 == "VERSION" { sub(/^[^=]*= */, ""); print; exit }' "$1/flexdll/Makefile" | tr -d '\r')
    fi
}

CONSIDERED_PATCHES=
HOSTSRC_DIR=$TARGETDIR/$HOSTSRC_SUBDIR
# The version is checked before anything is patched, so that a tree of an
# unsupported version is refused untouched.
get_source "$HOSTSRC_DIR" "$HOSTABI"
read_versions "$HOSTSRC_DIR"
ocaml_version_stems "$OCAMLVER"

if [ -z "$TARGETABIS" ]; then
    apply_patches "$HOSTSRC_DIR" host "$HOSTABI"
else
    # The host compiler of a cross build is built from the same sources
    # with the cross patches; each target gets its own patched copy.
    apply_patches "$HOSTSRC_DIR" cross "$HOSTABI"
    _abis=$TARGETABIS
    while [ -n "$_abis" ]; do
        _entry=${_abis%%;*}
        if [ "$_entry" = "$_abis" ]; then _abis=; else _abis=${_abis#*;}; fi
        [ -n "$_entry" ] || continue
        _abi=${_entry%%=*}
        _srcdir=$TARGETDIR/$CROSS_SUBDIR/$_abi/$HOSTSRC_SUBDIR
        get_source "$_srcdir" "$_abi"
        apply_patches "$_srcdir" cross "$_abi"
    done
fi

# ------------------------------------------------------------------------
# The reproducible tree.

DEPLOYDIR_UNIX=$TARGETDIR
export DEPLOYDIR_UNIX BOOTSTRAPNAME VELQDIR
install_reproducible_common
install_reproducible_readme vendor/velq-compiler/src/r-c-ocaml-README.md
install_reproducible_file vendor/velq-compiler/src/r-c-ocaml-check_linker.sh
install_reproducible_file vendor/velq-compiler/src/r-c-ocaml-functions.sh
install_reproducible_file vendor/velq-compiler/src/r-c-ocaml-get_sak.make
REPRO_HOSTABISCRIPT=
if [ -n "$HOSTABISCRIPT" ]; then
    case $HOSTABISCRIPT in
        "$VELQDIR_ABS"/*) REPRO_HOSTABISCRIPT=${HOSTABISCRIPT#"$VELQDIR_ABS"/} ;;
        *) REPRO_HOSTABISCRIPT=vendor/velq-compiler/src/r-c-ocaml-hostabi.sh ;;
    esac
    if ! same_path "$HOSTABISCRIPT" "$TARGETDIR/$REPRO_RELDIR/$REPRO_HOSTABISCRIPT"; then
        install_reproducible_generated_file "$HOSTABISCRIPT" "$REPRO_HOSTABISCRIPT"
    fi
fi
REPRO_OCAMLC_OPT=
if [ -n "$OCAMLC_OPT_EXE" ]; then
    REPRO_OCAMLC_OPT=vendor/velq-compiler/bin/ocamlc.opt
    if ! same_path "$OCAMLC_OPT_EXE" "$TARGETDIR/$REPRO_RELDIR/$REPRO_OCAMLC_OPT"; then
        install_reproducible_generated_file "$OCAMLC_OPT_EXE" "$REPRO_OCAMLC_OPT"
    fi
fi
for _patch in $CONSIDERED_PATCHES; do
    install_reproducible_file "vendor/velq-compiler/src/p/$_patch"
done
REPRO_TARGETABIS=
_abis=$TARGETABIS
while [ -n "$_abis" ]; do
    _entry=${_abis%%;*}
    if [ "$_entry" = "$_abis" ]; then _abis=; else _abis=${_abis#*;}; fi
    [ -n "$_entry" ] || continue
    _abi=${_entry%%=*}
    _script=${_entry#*=}
    _rel=vendor/velq-compiler/src/r-c-ocaml-targetabi-$_abi.sh
    if [ "$_script" != "$_entry" ] && [ -n "$_script" ]; then
        if ! same_path "$_script" "$TARGETDIR/$REPRO_RELDIR/$_rel"; then
            install_reproducible_generated_file "$_script" "$_rel"
        fi
        REPRO_TARGETABIS="${REPRO_TARGETABIS:+$REPRO_TARGETABIS;}$_abi=$_rel"
    else
        REPRO_TARGETABIS="${REPRO_TARGETABIS:+$REPRO_TARGETABIS;}$_abi"
    fi
done
install_reproducible_system_packages vendor/velq-compiler/src/r-c-ocaml-0-system.sh

# The four rerun scripts: run from the target directory, without arguments.
set -- -d "$REPRO_RELDIR" -t . -v "$GIT_COMMITID_TAG_OR_DIR" -e "$HOSTABI" -b "$SETUP_MSVS_PREFERENCE" \
    -f "$HOSTSRC_SUBDIR" -p "$HOST_SUBDIR" -g "$CROSS_SUBDIR"
[ -z "$REPRO_HOSTABISCRIPT" ] || set -- "$@" -k "$REPRO_HOSTABISCRIPT"
[ -z "$REPRO_TARGETABIS" ] || set -- "$@" -a "$REPRO_TARGETABIS"
[ -z "$REPRO_OCAMLC_OPT" ] || set -- "$@" -c "$REPRO_RELDIR/$REPRO_OCAMLC_OPT"
[ -z "$FLEXLINKFLAGS" ] || set -- "$@" -l "$FLEXLINKFLAGS"
[ -z "$HOST_CONFIGUREARGS" ] || set -- "$@" -m "$HOST_CONFIGUREARGS"
[ -z "$TARGET_CONFIGUREARGS" ] || set -- "$@" -n "$TARGET_CONFIGUREARGS"
[ "$RUNTIMEONLY" = OFF ] || set -- "$@" -r
[ "$DROP_OBJECTS" = OFF ] || set -- "$@" -x
[ "$DROP_GIT" = OFF ] || set -- "$@" -z
install_reproducible_script_with_args vendor/velq-compiler/src/r-c-ocaml-1-setup.sh "$@"

set -- -d "$REPRO_RELDIR" -t . -s "$OCAMLVER" -e "$HOSTABI" -b "$SETUP_MSVS_PREFERENCE" -f "$HOSTSRC_SUBDIR" -p "$HOST_SUBDIR"
[ -z "$REPRO_HOSTABISCRIPT" ] || set -- "$@" -k "$REPRO_HOSTABISCRIPT"
[ -z "$REPRO_OCAMLC_OPT" ] || set -- "$@" -c "$REPRO_RELDIR/$REPRO_OCAMLC_OPT"
[ -z "$FLEXLINKFLAGS" ] || set -- "$@" -l "$FLEXLINKFLAGS"
[ -z "$HOST_CONFIGUREARGS" ] || set -- "$@" -m "$HOST_CONFIGUREARGS"
[ "$RUNTIMEONLY" = OFF ] || set -- "$@" -r
[ -n "$TARGETABIS" ] || set -- "$@" -q ON
install_reproducible_script_with_args vendor/velq-compiler/src/r-c-ocaml-2-build_host.sh "$@"

set -- -d "$REPRO_RELDIR" -t . -s "$OCAMLVER" -e "$HOSTABI" -b "$SETUP_MSVS_PREFERENCE" -f "$HOSTSRC_SUBDIR" \
    -p "$HOST_SUBDIR" -g "$CROSS_SUBDIR"
[ -z "$REPRO_TARGETABIS" ] || set -- "$@" -a "$REPRO_TARGETABIS"
[ -z "$FLEXLINKFLAGS" ] || set -- "$@" -l "$FLEXLINKFLAGS"
[ -z "$TARGET_CONFIGUREARGS" ] || set -- "$@" -n "$TARGET_CONFIGUREARGS"
install_reproducible_script_with_args vendor/velq-compiler/src/r-c-ocaml-3-build_cross.sh "$@"

set -- -d "$REPRO_RELDIR" -t . -f "$HOSTSRC_SUBDIR" -g "$CROSS_SUBDIR"
[ -z "$REPRO_TARGETABIS" ] || set -- "$@" -a "$REPRO_TARGETABIS"
[ "$DROP_OBJECTS" = OFF ] || set -- "$@" -x
[ "$DROP_GIT" = OFF ] || set -- "$@" -z
install_reproducible_script_with_args vendor/velq-compiler/src/r-c-ocaml-9-trim.sh "$@"
