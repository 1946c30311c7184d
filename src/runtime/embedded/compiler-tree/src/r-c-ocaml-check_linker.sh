#!/bin/sh
# Prints the directory to put in front of PATH so that the first "link"
# found is the Microsoft linker (MSYS2 and coreutils have a "link" of their
# own). Prints nothing when no Microsoft linker is on PATH.
set -euf

_ifs=$IFS
IFS=:
for _dir in $PATH; do
    IFS=$_ifs
    for _exe in "$_dir/link.exe" "$_dir/link"; do
        if [ ! -f "$_exe" ] || [ ! -x "$_exe" ]; then continue; fi
        # The Microsoft linker answers /? with its banner
        if "$_exe" '/?' 2>/dev/null | grep -q 'Microsoft'; then
            printf '%s\n' "$_dir"
            exit 0
        fi
    done
done
exit 0
