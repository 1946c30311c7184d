#!/bin/sh
# Step 3 of the compiler build: one cross compiler per target ABI of "-a",
# each built below <target>/<CROSS_SUBDIR>/<ABI> from the cross-patched
# sources that step 1 prepared, with the host compiler of step 2 running
# the bytecode. Does nothing without "-a".
set -euf

usage() {
    printf '%s\n' \
        "r-c-ocaml-3-build_cross.sh -s OCAMLVER -d VELQDIR -t TARGETDIR -e HOSTABI -f HOSTSRC_SUBDIR [options]" \
        "  -a ABIS  Target ABIs: ABI=SCRIPT entries separated by ;" \
        "  -p DIR   Host installation subdirectory (default .)" \
        "  -g DIR   Cross installation subdirectory (default opt/mlcross)" \
        "  -b PREF  Visual Studio preference" \
        "  -l FLAGS flexlink flags" \
        "  -n ARGS  Target configure arguments (repeatable)" >&2
}

OCAMLVER=
VELQDIR=
TARGETDIR=
HOSTABI=
HOSTSRC_SUBDIR=
HOST_SUBDIR=.
CROSS_SUBDIR=opt/mlcross
TARGETABIS=
FLEXLINKFLAGS=
CONFIGUREARGS=
while getopts ":s:d:t:e:f:p:g:a:b:l:n:h" opt; do
    case $opt in
        h) usage; exit 0 ;;
        s) OCAMLVER=$OPTARG ;;
        d) VELQDIR=$OPTARG ;;
        t) TARGETDIR=$OPTARG ;;
        e) HOSTABI=$OPTARG ;;
        f) HOSTSRC_SUBDIR=$OPTARG ;;
        p) HOST_SUBDIR=$OPTARG ;;
        g) CROSS_SUBDIR=$OPTARG ;;
        a) TARGETABIS=$OPTARG ;;
        b) ;; # the Visual Studio preference is the host build's
        l) FLEXLINKFLAGS=$OPTARG ;;
        n) CONFIGUREARGS="${CONFIGUREARGS:+$CONFIGUREARGS }$OPTARG" ;;
        :) printf 'Option -%s requires an argument\n' "$OPTARG" >&2; usage; exit 1 ;;
        \?) printf 'Invalid option: -%s\n' "$OPTARG" >&2; usage; exit 1 ;;
    esac
done
shift $((OPTIND - 1))
if [ -z "$OCAMLVER" ] || [ -z "$VELQDIR" ] || [ -z "$TARGETDIR" ] || [ -z "$HOSTABI" ] || [ -z "$HOSTSRC_SUBDIR" ]; then
    printf 'Missing required options\n' >&2
    usage
    exit 1
fi
[ -n "$TARGETABIS" ] || exit 0

VELQDIR=$(cd "$VELQDIR" && pwd)
export VELQDIR
# shellcheck disable=SC1091 # found at run time below VELQDIR
. "$VELQDIR/vendor/librt/unix/_common_tool.sh"
# shellcheck disable=SC1091 # found at run time below VELQDIR
. "$VELQDIR/vendor/velq-compiler/src/r-c-ocaml-functions.sh"
TARGETDIR=$(cd "$TARGETDIR" && pwd)
HOSTDIR=$(cd "$TARGETDIR/$HOST_SUBDIR" && pwd)
autodetect_cpus

HOST_OCAMLRUN=$HOSTDIR/bin/ocamlrun
HOST_OCAMLC=$HOSTDIR/bin/ocamlc.opt
[ -x "$HOST_OCAMLC" ] || HOST_OCAMLC=$HOSTDIR/bin/ocamlc.opt.exe
if [ ! -x "$HOST_OCAMLRUN" ] && [ ! -x "$HOST_OCAMLRUN.exe" ]; then
    printf 'FATAL: The host compiler must be built first: no %s\n' "$HOST_OCAMLRUN" >&2
    exit 107
fi
[ -x "$HOST_OCAMLRUN" ] || HOST_OCAMLRUN=$HOST_OCAMLRUN.exe

_abis=$TARGETABIS
while [ -n "$_abis" ]; do
    _entry=${_abis%%;*}
    if [ "$_entry" = "$_abis" ]; then _abis=; else _abis=${_abis#*;}; fi
    [ -n "$_entry" ] || continue
    _abi=${_entry%%=*}
    _script=
    if [ "${_entry#*=}" != "$_entry" ]; then _script=${_entry#*=}; fi
    case $_script in
        '' | /*) ;;
        *) _script=$VELQDIR/$_script ;;
    esac
    _prefix=$TARGETDIR/$CROSS_SUBDIR/$_abi
    _src=$_prefix/$HOSTSRC_SUBDIR
    (
        cd "$_src"
        VELQ_TARGET_ABI=$_abi
        export VELQ_TARGET_ABI
        install -d support "$_prefix/share/velq/detect"
        if [ -n "$_script" ]; then
            autodetect_compiler --post-transform "$_script" support/with-target-c-compiler.sh
            install -m 644 "$_script" "$_prefix/share/velq/detect/post-transform.sh"
        else
            autodetect_compiler support/with-target-c-compiler.sh
        fi
        printf '%s' "$_abi" >"$_prefix/share/velq/detect/abi.txt"
        _triplet=${OCAML_HOST_TRIPLET:-$(ocaml_host_triplet_for "$_abi")}
        # shellcheck disable=SC2086 # the configure arguments are separate words
        set -- $CONFIGUREARGS
        [ -z "$_triplet" ] || set -- "$@" --host="$_triplet" --target="$_triplet"
        _status=0
        log_trace --return-error-code ocaml_configure "$PWD/support/with-target-c-compiler.sh" \
            --prefix "$_prefix" "$@" || _status=$?
        if [ "$_status" -ne 0 ]; then
            printf 'FATAL: ./configure failed\n' >&2
            print_build_logs >&2
            exit 107
        fi
        if [ -n "$FLEXLINKFLAGS" ]; then
            OCAML_FLEXLINK="flexlink $FLEXLINKFLAGS"
            export OCAML_FLEXLINK
        fi
        # The cross patches: the build machine's interpreter runs the
        # bytecode, and the tools are compiled with the host's compiler.
        run_make CROSS_HOST_OCAMLRUN="$HOST_OCAMLRUN" CROSS_OCAMLC="$HOST_OCAMLC" runtime-all
        run_make CROSS_HOST_OCAMLRUN="$HOST_OCAMLRUN" CROSS_OCAMLC="$HOST_OCAMLC" \
            OCAMLRUN="$HOST_OCAMLRUN" NEW_OCAMLRUN="$HOST_OCAMLRUN" coreall
        run_make CROSS_HOST_OCAMLRUN="$HOST_OCAMLRUN" CROSS_OCAMLC="$HOST_OCAMLC" \
            OCAMLRUN="$HOST_OCAMLRUN" NEW_OCAMLRUN="$HOST_OCAMLRUN" opt-core
        run_make CROSS_HOST_OCAMLRUN="$HOST_OCAMLRUN" CROSS_OCAMLC="$HOST_OCAMLC" \
            OCAMLRUN="$HOST_OCAMLRUN" NEW_OCAMLRUN="$HOST_OCAMLRUN" install
    )
done
