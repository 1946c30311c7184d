#!/bin/sh
# install-ocaml-compiler.sh VELQDIR GIT_TAG_OR_COMMIT VELQHOSTABI INSTALLDIR [CONFIGUREARGS]
# Builds the OCaml compiler at the commit (or from a local source
# directory) and installs it into INSTALLDIR, leaving the reproducible
# build tree in INSTALLDIR/share/velq/repro/100co.
set -euf

VELQDIR=$1
GIT_TAG_OR_COMMIT=$2
VELQHOSTABI=$3
INSTALLDIR=$4
CONFIGUREARGS=${5:-}

if [ ! -e "$VELQDIR/.velqroot" ]; then
    printf 'Expected a VELQDIR at %s but no .velqroot found\n' "$VELQDIR" >&2
fi
# shellcheck disable=SC1091 # found at run time below VELQDIR
. "$VELQDIR/vendor/librt/unix/crossplatform-functions.sh"

# A short temporary parent: Cygwin-style tools limit absolute names to 260
# characters.
if [ -z "${VELQ_TMP_PARENTDIR:-}" ]; then
    VELQ_TMP_PARENTDIR=$(mktemp -d /tmp/velqp.XXXXX)
    trap 'rm -rf "$VELQ_TMP_PARENTDIR"' EXIT
fi
export VELQ_TMP_PARENTDIR

install -d "$INSTALLDIR"
INSTALLDIR=$(cd "$INSTALLDIR" && pwd)
cd "$VELQDIR"

set -- -d "$VELQDIR" -t "$INSTALLDIR" -v "$GIT_TAG_OR_COMMIT" -e "$VELQHOSTABI" \
    -k vendor/velq-compiler/env/standard-compiler-env-to-ocaml-configure-env.sh
[ -z "$CONFIGUREARGS" ] || set -- "$@" -m "$CONFIGUREARGS"
log_trace vendor/velq-compiler/src/r-c-ocaml-1-setup.sh "$@" -z

cd "$INSTALLDIR"
log_trace share/velq/repro/100co/vendor/velq-compiler/src/r-c-ocaml-2-build_host-noargs.sh
log_trace share/velq/repro/100co/vendor/velq-compiler/src/r-c-ocaml-9-trim-noargs.sh
