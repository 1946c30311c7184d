#!/usr/bin/env bash
# Installs what is needed, builds the programs and runs them on a small
# embedded example.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" native
bin="$root/build/native/bin"

demo="$(mktemp -d)"
trap 'rm -rf "$demo"' EXIT

echo "== velq-confdir (ProgramData=C:\\ProgramData)"
ProgramData='C:\ProgramData' "$bin/velq-confdir"

echo "== velq version"
"$bin/velq" version
echo "== velq --help"
"$bin/velq" --help

# A small installation: the launcher stands, under the toolchain's names, in
# front of Debian's real OCaml toplevel and bytecode interpreter.
inst="$demo/VelQNative"
mkdir -p "$inst/usr/bin" "$inst/usr/lib" "$demo/home" "$demo/tmp"
cp "$bin/with-velq" "$inst/usr/bin/ocaml"
cp "$(command -v ocaml)" "$inst/usr/bin/ocaml-real"
cp "$(command -v ocamlrun)" "$inst/usr/bin/ocamlrun"
ln -s "$(ocamlc -where)" "$inst/usr/lib/ocaml"
printf 'print_endline ("Hello from OCaml " ^ Sys.ocaml_version ^ " behind with-velq");;\n' \
  >"$demo/hello.ml"
run=(env -i "PATH=$inst/usr/bin:/usr/bin:/bin" "HOME=$demo/home" "TMPDIR=$demo/tmp"
  OmbrixOCamlVarsVersion=2 OmbrixOCamlVersion=2.1.1 "OmbrixOCamlHome=$inst/usr")

echo "== with-velq under its own name: the prepared environment"
"${run[@]}" "$bin/with-velq" sh -c 'echo "VELQ_GUARD=$VELQ_GUARD OCAMLLIB=${OCAMLLIB:-}"'
echo "== ocaml hello.ml (the shim, in front of the real toplevel)"
"${run[@]}" "$inst/usr/bin/ocaml" "$demo/hello.ml"
echo "== ocaml hello.ml with VELQ_BUILD_TRACE=ON"
"${run[@]}" VELQ_BUILD_TRACE=ON "$inst/usr/bin/ocaml" "$demo/hello.ml"
