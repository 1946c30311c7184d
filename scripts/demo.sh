#!/usr/bin/env bash
# Installs what is needed, builds the programs and runs them on a small
# embedded example. What it makes (an installation, an opam root, a project)
# stays in build/demo, so that the opam commands it prints can be run
# afterwards, with OPAMROOT set to the demo's root (opam's "Run eval" line
# for the project does not name it); the next run starts it afresh.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

bash "$root/scripts/setup.sh"
# Only the programs it runs, in the Release configuration (users' build).
build="$root/build/release"
bash "$root/scripts/build.sh" release velq-confdir velq with-velq
bin="$build/bin"

demo="$root/build/demo"
rm -rf "$demo"
mkdir -p "$demo"

echo "== velq-confdir (ProgramData=C:\\ProgramData)"
ProgramData='C:\ProgramData' "$bin/velq-confdir"

echo "== velq version"
"$bin/velq" version
echo "== velq --help"
"$bin/velq" --help

# A small installation: the launcher stands, under the toolchain's names, in
# front of Debian's real OCaml toplevel and bytecode interpreter. Its
# bytecode tree (desktop/bc) holds Debian's OCaml library, which the
# launcher names in OCAMLLIB for the bytecode tools.
inst="$demo/VelQNative"
mkdir -p "$inst/usr/bin" "$inst/desktop/bc/lib" "$demo/home" "$demo/tmp"
cp "$bin/with-velq" "$inst/usr/bin/ocaml"
cp "$(command -v ocaml)" "$inst/usr/bin/ocaml-real"
cp "$(command -v ocamlrun)" "$inst/usr/bin/ocamlrun"
ln -s "$(ocamlc -where)" "$inst/desktop/bc/lib/ocaml"
cat >"$demo/hello.ml" <<'ML'
print_endline ("Hello from OCaml " ^ Sys.ocaml_version ^ " behind with-velq");;
print_endline ("OCAMLLIB=" ^ Option.value ~default:"(unset)" (Sys.getenv_opt "OCAMLLIB"));;
ML
run=(env -i "PATH=$inst/usr/bin:/usr/bin:/bin" "HOME=$demo/home" "TMPDIR=$demo/tmp"
  OmbrixOCamlVarsVersion=2 OmbrixOCamlVersion=2.1.1 "OmbrixOCamlHome=$inst/usr")

echo "== with-velq under its own name: the environment it prepares"
echo "   (VELQ_GUARD is the launcher's process id; OCAMLLIB stays unset: only"
echo "   the bytecode tools get it, as ocaml below shows)"
# shellcheck disable=SC2016 # expanded by the child shell
"${run[@]}" "$bin/with-velq" sh -c \
  'echo "VELQ_GUARD=$VELQ_GUARD VELQ_TARGET_ABI=$VELQ_TARGET_ABI OCAMLLIB=${OCAMLLIB-(unset)}"'
echo "== ocaml hello.ml (the shim, in front of the real toplevel, with OCAMLLIB)"
"${run[@]}" "$inst/usr/bin/ocaml" "$demo/hello.ml"
echo "== ocaml hello.ml with VELQ_BUILD_TRACE=ON"
"${run[@]}" VELQ_BUILD_TRACE=ON "$inst/usr/bin/ocaml" "$demo/hello.ml"

# velq init, for real: Debian's opam makes an opam root and a project switch
# whose compiler is Debian's OCaml. The programs are the test builds whose
# repository addresses name two small local git repositories (made here), so
# nothing is fetched from the network.
echo "== velq init in a fresh project (Debian's opam, local repositories)"
echo "   (the system's first use: velq says in two [WARNING] lines that it creates"
echo "   the opam root and the playground switch; the lines starting with a time"
echo "   are the opam commands its scripts run)"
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
  OmbrixOCamlVersion=2.1.1 "OmbrixOCamlHome=$velqhome" "OPAMROOT=$demo/opamroot"
  OPAMROOTISOK=1)
(cd "$demo/project" && "${init_env[@]}" "$build/tests/e2e/velq_local_repos/velq" init)
echo "== the project's switch: opam exec -- ocaml -version"
"${init_env[@]}" opam exec --root "$demo/opamroot" --switch "$demo/project" -- ocaml -version
echo "== what stays: $demo (the next run of the demo replaces it)"
echo "   The opam root and the switches that opam's \"Run eval \$(opam env ...)\" lines"
echo "   above name are there. Those lines need OPAMROOT set to that root, as below:"
echo "   in a new shell without it, the project's line fails (opam: \"Opam has not"
echo "   been initialised\"), and after the playground's line, which names the"
echo "   root, later opam commands still do not use it. The project's OCaml in a"
echo "   shell of your own:"
echo "     export OPAMROOT=$demo/opamroot"
echo "     eval \"\$(opam env --switch=$demo/project --set-switch)\"; ocaml -version"
