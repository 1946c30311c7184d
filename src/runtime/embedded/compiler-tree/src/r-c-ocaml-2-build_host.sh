#!/bin/sh
# Step 2 of the compiler build: configures, builds and installs the host
# OCaml compiler from the sources that step 1 prepared.
set -euf

usage() {
    printf '%s\n' \
        "r-c-ocaml-2-build_host.sh -s OCAMLVER -d VELQDIR -t TARGETDIR -e HOSTABI -f HOSTSRC_SUBDIR [options]" \
        "  -s VER   The OCaml version of the sources" \
        "  -d DIR   The directory holding .velqroot" \
        "  -t DIR   Target directory" \
        "  -e ABI   Host ABI" \
        "  -f DIR   Source subdirectory of the target" \
        "  -p DIR   Host installation subdirectory (default .)" \
        "  -b PREF  Visual Studio preference" \
        "  -c FILE  An older ocamlc.opt that speeds up the build" \
        "  -k FILE  Host ABI script (a configure-environment adapter)" \
        "  -l FLAGS flexlink flags" \
        "  -m ARGS  Configure arguments (repeatable)" \
        "  -r       Runtime and libraries only" \
        "  -q ON    A host-only build" \
        "  -h       This help" >&2
}

OCAMLVER=
VELQDIR=
TARGETDIR=
HOSTABI=
HOSTSRC_SUBDIR=
HOST_SUBDIR=.
MSVS_PREFERENCE=
OCAMLC_OPT_EXE=
HOSTABISCRIPT=
FLEXLINKFLAGS=
CONFIGUREARGS=
RUNTIMEONLY=OFF
while getopts ":s:d:t:e:f:p:b:c:k:l:m:rq:h" opt; do
    case $opt in
        h) usage; exit 0 ;;
        s) OCAMLVER=$OPTARG ;;
        d) VELQDIR=$OPTARG ;;
        t) TARGETDIR=$OPTARG ;;
        e) HOSTABI=$OPTARG ;;
        f) HOSTSRC_SUBDIR=$OPTARG ;;
        p) HOST_SUBDIR=$OPTARG ;;
        b) MSVS_PREFERENCE=$OPTARG ;;
        c) OCAMLC_OPT_EXE=$OPTARG ;;
        k) HOSTABISCRIPT=$OPTARG ;;
        l) FLEXLINKFLAGS=$OPTARG ;;
        m) CONFIGUREARGS="${CONFIGUREARGS:+$CONFIGUREARGS }$OPTARG" ;;
        r) RUNTIMEONLY=ON ;;
        q) ;; # a host-only build (-q ON) builds the host the same way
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

VELQDIR=$(cd "$VELQDIR" && pwd)
export VELQDIR
# shellcheck disable=SC1091 # found at run time below VELQDIR
. "$VELQDIR/vendor/librt/unix/_common_tool.sh"
# shellcheck disable=SC1091 # found at run time below VELQDIR
. "$VELQDIR/vendor/velq-compiler/src/r-c-ocaml-functions.sh"

TARGETDIR=$(cd "$TARGETDIR" && pwd)
HOSTDIR=$TARGETDIR/$HOST_SUBDIR
install -d "$HOSTDIR"
HOSTDIR=$(cd "$HOSTDIR" && pwd)
if [ -n "$HOSTABISCRIPT" ]; then
    case $HOSTABISCRIPT in
        /*) ;;
        *) HOSTABISCRIPT=$VELQDIR/$HOSTABISCRIPT ;;
    esac
fi
if [ -n "$OCAMLC_OPT_EXE" ]; then
    case $OCAMLC_OPT_EXE in
        /*) ;;
        *) OCAMLC_OPT_EXE=$TARGETDIR/$OCAMLC_OPT_EXE ;;
    esac
    [ -e "$OCAMLC_OPT_EXE" ] || OCAMLC_OPT_EXE=
fi
[ -n "$MSVS_PREFERENCE" ] || MSVS_PREFERENCE=$DEFAULT_MSVS_PREFERENCE
autodetect_cpus
cd "$TARGETDIR/$HOSTSRC_SUBDIR"

# ------------------------------------------------------------------------
# The host C compiler, as a launcher that runs a command in its
# environment.

VELQ_COMPILE_SPEC=${VELQ_COMPILE_SPEC:-1}
VELQ_COMPILE_TYPE=${VELQ_COMPILE_TYPE:-SYS}
VELQ_TARGET_ABI=$HOSTABI
export VELQ_COMPILE_SPEC VELQ_COMPILE_TYPE VELQ_TARGET_ABI
install -d support "$HOSTDIR/share/velq/detect"
if [ -n "$HOSTABISCRIPT" ]; then
    autodetect_compiler --post-transform "$HOSTABISCRIPT" support/with-host-c-compiler.sh
    install -m 644 "$HOSTABISCRIPT" "$HOSTDIR/share/velq/detect/post-transform.sh"
else
    autodetect_compiler support/with-host-c-compiler.sh
fi
LAUNCHER=$PWD/support/with-host-c-compiler.sh

# ------------------------------------------------------------------------
# Configure.

# shellcheck disable=SC2086 # the configure arguments are separate words
set -- $CONFIGUREARGS
if [ "$RUNTIMEONLY" = ON ]; then
    set -- "$@" --disable-native-compiler --disable-stdlib-manpages
else
    case $OCAMLVER in
        4.14.* | 5.*) set -- "$@" --enable-native-toplevel ;;
    esac
fi

printf '%s' "$HOSTABI" >"$HOSTDIR/share/velq/detect/abi.txt"
env | LC_ALL=C sort | grep '^VELQ_COMPILE_' >"$HOSTDIR/share/velq/detect/compile-vars.txt" || true

configure_or_fail() {
    configure_or_fail_STATUS=0
    log_trace --return-error-code ocaml_configure "$@" || configure_or_fail_STATUS=$?
    if [ "$configure_or_fail_STATUS" -ne 0 ]; then
        printf 'FATAL: ./configure failed\n' >&2
        print_build_logs >&2
        exit 107
    fi
}

MAKE_LAUNCHER=
FLEXDLL_BOOTSTRAP=OFF
if is_arg_windows_platform "$HOSTABI"; then
    # The Visual Studio environment, as the tree's msvs-detect reports it
    MSVS_NAME=
    MSVS_PATH=
    MSVS_INC=
    MSVS_LIB=
    # shellcheck disable=SC2034 # set by msvs-detect with the others
    MSVS_ML=
    case $HOSTABI in
        windows_x86) _msvs_arch=x86; _build_triplet=i686-pc-cygwin ;;
        *) _msvs_arch=x64; _build_triplet=x86_64-pc-cygwin ;;
    esac
    eval "$(bash ./msvs-detect --arch="$_msvs_arch" "$MSVS_PREFERENCE" || true)"
    # msvs-detect ends its directories with ":", ready to be put in front
    list_join : "$MSVS_PATH"
    # shellcheck disable=SC2154 # set by r-c-ocaml-functions.sh
    MSVS_PATH=$list_join_RETVAL
    if [ -z "$MSVS_NAME" ]; then
        printf 'No appropriate Visual Studio C compiler was found for %s -- unable to build OCaml. msvs-detect:\n' "$HOSTABI" >&2
        cat ./msvs-detect >&2
        exit 1
    fi
    case $OCAMLVER in
        4.0* | 4.10.* | 4.11.* | 4.12.*) FLEXDLL_BOOTSTRAP=ON ;;
        *) set -- "$@" --with-flexdll ;;
    esac
    if [ ! -d flexdll ] || [ ! -e flexdll/Makefile ]; then
        install -d flexdll
        system_tar -xzf flexdll.tar.gz -C flexdll --strip-components=1
    fi
    _prefix=$(cygpath -am "$HOSTDIR")
    # make's launcher puts the Visual Studio directories in front of the
    # lists it is given, joined as configure's are below.
    MAKE_LAUNCHER=$PWD/support/with-msvs.sh
    # shellcheck disable=SC2016 # the launcher expands these itself
    {
        printf '#!/bin/sh\nset -euf\n'
        printf '. %s\n' "$(escape_args_for_shell "$VELQDIR/vendor/velq-compiler/src/r-c-ocaml-functions.sh")"
        printf 'list_join : %s "${PATH:-}"\nPATH=$list_join_RETVAL\n' "$(escape_args_for_shell "$MSVS_PATH")"
        printf 'list_join %s %s "${LIB:-}"\nLIB=$list_join_RETVAL\n' "';'" "$(escape_args_for_shell "$MSVS_LIB")"
        printf 'list_join %s %s "${INCLUDE:-}"\nINCLUDE=$list_join_RETVAL\n' "';'" "$(escape_args_for_shell "$MSVS_INC")"
        printf 'export PATH LIB INCLUDE\n'
        printf 'exec "$@" IFLEXDIR=-I../flexdll\n'
    } >"$MAKE_LAUNCHER"
    chmod +x "$MAKE_LAUNCHER"
    autodetect_system_path
    (
        list_join : "$MSVS_PATH" "$VELQ_SYSTEM_PATH"
        PATH=$list_join_RETVAL
        list_join ';' "$MSVS_LIB" "${LIB:-}"
        LIB=$list_join_RETVAL
        list_join ';' "$MSVS_INC" "${INCLUDE:-}"
        INCLUDE=$list_join_RETVAL
        MSYS2_ARG_CONV_EXCL='*'
        DEP_CC=false
        TMP=$WORK
        OCAML_TOPLEVEL_PATH=
        OCAMLLIB=
        export PATH LIB INCLUDE MSYS2_ARG_CONV_EXCL DEP_CC TMP OCAML_TOPLEVEL_PATH OCAMLLIB
        configure_or_fail "$LAUNCHER" --prefix "$_prefix" --build="$_build_triplet" \
            --host="${OCAML_HOST_TRIPLET:-$_build_triplet}" --disable-stdlib-manpages "$@"
    )
else
    _triplet=$(ocaml_host_triplet_for "$HOSTABI")
    [ -z "${VELQ_TARGET_SYSROOT:-}" ] || set -- "$@" --with-sysroot="$VELQ_TARGET_SYSROOT"
    [ -z "$_triplet" ] || set -- "$@" --host="$_triplet" --target="$_triplet"
    configure_or_fail "$LAUNCHER" --prefix "$HOSTDIR" "$@"
fi

# ------------------------------------------------------------------------
# Build and install.

# The settings of the runtime's build tool, for cross builds that must
# build it for the build machine.
(cd runtime && make -s -f get_sak.make print-sak-settings) >runtime/sak.source.sh
chmod -R u+w stdlib
if [ -n "$OCAMLC_OPT_EXE" ] && [ ! -e boot/ocamlc.opt ]; then
    install "$OCAMLC_OPT_EXE" boot/ocamlc.opt
fi
if [ "$FLEXDLL_BOOTSTRAP" = ON ]; then
    run_make flexdll
fi
if [ -n "$FLEXLINKFLAGS" ]; then
    OCAML_FLEXLINK="flexlink $FLEXLINKFLAGS"
    export OCAML_FLEXLINK
fi
run_make coldstart
run_make coreall
if [ "$RUNTIMEONLY" = ON ]; then
    run_make all
else
    run_make all
    run_make opt.opt
fi
run_make install

# ------------------------------------------------------------------------
# Windows: flexdll's objects beside the programs.

_chain=
case $HOSTABI in
    windows_x86_64) _chain=msvc64 ;;
    windows_x86) _chain=msvc ;;
esac
if [ -n "$_chain" ]; then
    install "boot/flexdll_initer_$_chain.obj" "boot/flexdll_$_chain.obj" "$HOSTDIR/bin/"
    "$HOSTDIR/bin/flexlink.exe" --help
fi

for _exe in ocamlc ocamlopt ocamlc.opt ocamlopt.opt; do
    for _f in "$HOSTDIR/bin/$_exe" "$HOSTDIR/bin/$_exe.exe"; do
        if [ -x "$_f" ]; then
            printf '== %s -config ==\n' "$_exe"
            "$_f" -config
            break
        fi
    done
done
