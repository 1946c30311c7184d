#!/bin/sh
# Minimal stand-in for the shared tool functions (see
# crossplatform-functions.sh beside it).
if [ ! -e "$VELQDIR/.velqroot" ]; then
    echo "FATAL: Not launched within a directory tree containing a .velqroot file" >&2
    exit 1
fi
# shellcheck disable=SC1091
. "$VELQDIR/.velqroot"
# shellcheck disable=SC1091
. "$VELQDIR/vendor/librt/unix/crossplatform-functions.sh"
create_workdir
trap 'rm -rf "$WORK"' EXIT
