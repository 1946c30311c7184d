# shellcheck shell=bash
# Sourced by the launcher benchmarks (needs $root and an empty $work): a
# throw-away installation in $work, with a variables file, an MSYS2 tree
# whose env is the system's env and whose dash is the tests' recording
# stand-in, and a system that needs no initialisation (bench/ready_opam_root.sh).
# Its installation home's bin ($velq/bin) holds stand-ins for ocamlc,
# ocamlopt and opam; the benchmark adds its shims there. run_env is the
# environment to start them in.
: "${root:?}" "${work:?}"
# shellcheck source=bench/ready_opam_root.sh
. "$root/bench/ready_opam_root.sh"
home=$work/home velq=$work/velq msys2=$work/msys2 vs=$work/vs
mkdir -p "$home/tmp" "$home/.local/share/velq" "$velq/bin" "$msys2/usr/bin" "$work/record" \
  "$vs/Common7/Tools"

cp /usr/bin/env "$msys2/usr/bin/env"
cp "$root/tests/fixtures/launcher/msys2/usr/bin/dash" "$msys2/usr/bin/dash"
for tool in ocamlc ocamlopt opam; do printf '#!/bin/sh\nexit 0\n' >"$velq/bin/$tool"; done
chmod 755 "$velq/bin/"*

cat >"$home/.local/share/velq/velqvars-v2.sexp" <<VARS
((OmbrixOCamlVarsVersion (2)) (OmbrixOCamlVersion (2.1.1))
 (OmbrixOCamlHome ("$velq")) (OmbrixOCamlMSYS2Dir ("$msys2")))
VARS
: >"$vs/Common7/Tools/VsDevCmd.bat"
echo "$vs" >"$home/.local/share/velq/vsstudio.dir.txt"
ready_opam_root "$home/.opam"

# shellcheck disable=SC2034 # used by the benchmark that sources this file
run_env=(env -i "PATH=$velq/bin:/usr/bin:/bin" "HOME=$home" "XDG_DATA_HOME=$home/.local/share"
  "TMPDIR=$home/tmp" "TEMP=$home/tmp" "LAUNCHER_TEST_RECORD=$work/record"
  "VELQ_TARGET_PLATFORM_OVERRIDE=windows_x86_64")
