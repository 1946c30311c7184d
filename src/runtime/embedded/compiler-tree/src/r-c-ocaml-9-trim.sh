#!/bin/sh
# Step 9 of the compiler build: trims what the build leaves behind in the
# source trees: "-x" cleans ignored and untracked files (object files), "-z"
# deletes every .git directory below the sources.
set -euf

usage() {
    printf '%s\n' \
        "r-c-ocaml-9-trim.sh -d VELQDIR -t TARGETDIR -f HOSTSRC_SUBDIR [-g CROSS_SUBDIR] [-a TARGETABIS] [-x] [-z]" >&2
}

VELQDIR=
TARGETDIR=
HOSTSRC_SUBDIR=
CROSS_SUBDIR=opt/mlcross
TARGETABIS=
DROP_OBJECTS=OFF
DROP_GIT=OFF
while getopts ":d:t:f:g:a:xzh" opt; do
    case $opt in
        h) usage; exit 0 ;;
        d) VELQDIR=$OPTARG ;;
        t) TARGETDIR=$OPTARG ;;
        f) HOSTSRC_SUBDIR=$OPTARG ;;
        g) CROSS_SUBDIR=$OPTARG ;;
        a) TARGETABIS=$OPTARG ;;
        x) DROP_OBJECTS=ON ;;
        z) DROP_GIT=ON ;;
        :) printf 'Option -%s requires an argument\n' "$OPTARG" >&2; usage; exit 1 ;;
        \?) printf 'Invalid option: -%s\n' "$OPTARG" >&2; usage; exit 1 ;;
    esac
done
shift $((OPTIND - 1))
if [ -z "$VELQDIR" ] || [ -z "$TARGETDIR" ] || [ -z "$HOSTSRC_SUBDIR" ]; then
    printf 'Missing required options\n' >&2
    usage
    exit 1
fi

VELQDIR=$(cd "$VELQDIR" && pwd)
export VELQDIR
# shellcheck disable=SC1091 # found at run time below VELQDIR
. "$VELQDIR/vendor/librt/unix/_common_tool.sh"
# shellcheck disable=SC1091 # found at run time below VELQDIR
. "$VELQDIR/vendor/velq-compiler/src/r-c-ocaml-functions.sh"
TARGETDIR=$(cd "$TARGETDIR" && pwd)

# The host sources, then the sources of every cross target
SOURCES=$TARGETDIR/$HOSTSRC_SUBDIR
_abis=$TARGETABIS
while [ -n "$_abis" ]; do
    _entry=${_abis%%;*}
    if [ "$_entry" = "$_abis" ]; then _abis=; else _abis=${_abis#*;}; fi
    [ -n "$_entry" ] || continue
    SOURCES="$SOURCES
$TARGETDIR/$CROSS_SUBDIR/${_entry%%=*}/$HOSTSRC_SUBDIR"
done

# One directory per line; the paths hold no line feed.
_ifs=$IFS
IFS='
'
for _src in $SOURCES; do
    IFS=$_ifs
    [ -d "$_src" ] || continue
    if [ "$DROP_OBJECTS" = ON ] && [ -e "$_src/.git" ]; then
        log_trace git -C "$_src" clean -d -x -f -q
        log_trace git -C "$_src" submodule foreach --recursive git clean -d -x -f -q
    fi
    if [ "$DROP_GIT" = ON ]; then
        find "$_src" -depth -name .git -exec rm -rf {} \;
    fi
done
IFS=$_ifs
