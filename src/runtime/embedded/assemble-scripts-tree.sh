#!/bin/sh
# assemble-scripts-tree.sh DEST: writes the scripts tree into DEST with the
# layout velq and with-velq extract it in (without the compiler tree and
# .velqroot), from its sources beside this file: scripts-tree/, whose
# folders go where scripts-tree.layout says. For the tests and benchmarks
# that run the scripts from the sources.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
dest=$1
mkdir -p "$dest"
cp -R "$here/scripts-tree/." "$dest/"
while read -r from to; do
    case $from in
        '' | '#'*) continue ;;
    esac
    if [ -e "$dest/$to" ]; then
        printf 'assemble-scripts-tree: %s is there already\n' "$dest/$to" >&2
        exit 1
    fi
    mkdir -p "$dest/$(dirname "$to")"
    mv "$dest/$from" "$dest/$to"
done <"$here/scripts-tree.layout"
