#!/usr/bin/env bash
# Installs what is needed, builds the programs and runs them on a small
# embedded example.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

bash "$root/scripts/setup.sh"
# Only the programs it runs, in the Release configuration (users' build).
build="$root/build/release"
bash "$root/scripts/build.sh" release velq-confdir velq with-velq
bin="$build/bin"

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

# velq init, for real: Debian's opam makes an opam root and a project switch
# whose compiler is Debian's OCaml. The programs are the test builds whose
# repository addresses name two small local git repositories (made here), so
# nothing is fetched from the network.
echo "== velq init in a fresh project (Debian's opam, local repositories)"
bash "$root/scripts/build.sh" release velq_local_repos with_velq_local_repos >/dev/null
sh "$root/tests/scripts/opam/make-opam-repositories.sh" "$build/tests/e2e/opam-repositories" - 2.1.1
home="$demo/init-home"
velqhome="$home/.local/share/velq-native"
mkdir -p "$velqhome/bin" "$home/.config" "$home/.local/share/velq" "$home/tmp" \
  "$demo/project"
for tool in ocaml ocamlc ocamlopt opam; do
  printf '#!/bin/sh\nexec %s "$@"\n' "$(command -v "$tool")" >"$velqhome/bin/$tool"
  chmod +x "$velqhome/bin/$tool"
done
cp "$build/tests/e2e/with_velq_local_repos/with-velq" "$velqhome/bin/with-velq"
init_env=(env -i "PATH=/usr/bin:/bin" "HOME=$home" "XDG_DATA_HOME=$home/.local/share"
  "XDG_CONFIG_HOME=$home/.config" "TMPDIR=$home/tmp" OmbrixOCamlVarsVersion=2
  OmbrixOCamlVersion=2.1.1 "OmbrixOCamlHome=$velqhome" "OPAMROOT=$demo/opamroot")
(cd "$demo/project" && "${init_env[@]}" "$build/tests/e2e/velq_local_repos/velq" init)
echo "== the project's switch: opam exec -- ocaml -version"
"${init_env[@]}" opam exec --root "$demo/opamroot" --switch "$demo/project" -- ocaml -version
