#!/bin/sh
# restore-ocaml-shims.sh INSTALLDIR
# After a compiler was installed into INSTALLDIR/bin over the launcher's
# shims, puts the launcher back in front of ocamlc, ocamlcp and ocaml
# wherever the real program was kept as a "-real" sibling.
set -euf

if [ $# -ne 1 ]; then
    printf 'usage: restore-ocaml-shims.sh INSTALLDIR\n' >&2
    exit 1
fi
BINDIR=$1/bin

SHIM=
for _f in "$BINDIR/with-velq" "$BINDIR/with-velq.exe"; do
    if [ -f "$_f" ] && [ -x "$_f" ]; then
        SHIM=$_f
        break
    fi
done
[ -n "$SHIM" ] || exit 0

for _tool in ocamlc ocamlcp ocaml; do
    for _ext in '' .exe; do
        if [ -e "$BINDIR/$_tool-real$_ext" ]; then
            # Through a temporary file renamed over the program, so a failed
            # copy never leaves a half-written shim.
            cp "$SHIM" "$BINDIR/$_tool$_ext.tmp"
            chmod 755 "$BINDIR/$_tool$_ext.tmp"
            mv -f "$BINDIR/$_tool$_ext.tmp" "$BINDIR/$_tool$_ext"
        fi
    done
done
