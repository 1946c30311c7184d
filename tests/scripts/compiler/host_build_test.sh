#!/usr/bin/env bash
# The real host build on this machine, end to end: install-ocaml-compiler.sh
# builds OCaml 4.14.1 (the npm source release, as a commit of a local git
# repository standing in for the OCaml source repository) into an
# installation home, and the installed compiler works; then the reproducible
# tree's rerun scripts build the same compiler again in the same home.
# velq-test-shells: dash
# velq-test-labels: compiler-build
# velq-test-timeout: 5400
# shellcheck disable=SC2154 # r_status, r_out and r_err are set by the harness's run_capture
source "$VELQ_SOURCE_DIR/tests/scripts/lib/harness.sh"
source "$VELQ_SOURCE_DIR/tests/scripts/compiler/lib.sh"

npm_source 4.14.1000 "$SCRATCH/npm"
commit=$(make_origin "$SCRATCH/npm" "$SCRATCH/origin")
velqdir=$SCRATCH/velq
make_velqdir "$velqdir"
home=$SCRATCH/velq-home
export VELQ_OCAML_GIT_URL=$SCRATCH/origin
# The build's short temporary parent, in the test's own TMPDIR
export VELQ_TMP_PARENTDIR=$TMPDIR
# What the system does not need is not built, to keep the test short.
export VELQ_HOST_OCAML_CONFIGURE="--disable-ocamltest --disable-debugger"

case_begin "install-ocaml-compiler.sh"
log=$SCRATCH/build.log
status=0
"$TEST_SHELL" "$velqdir/install-ocaml-compiler.sh" "$velqdir" "$commit" linux_x86_64 "$home" >"$log" 2>&1 || status=$?
check_eq 0 "$status" "status"
[ "$status" -eq 0 ] || { tail -n 60 "$log" >&2; finish; }

# check_compiler WHAT: the installed compiler works
check_compiler() {
  case_begin "$1: ocamlopt"
  mkdir -p "$SCRATCH/prog"
  printf 'let () = print_string (String.concat " " ["native"; "works"])\n' >"$SCRATCH/prog/hello.ml"
  run_capture r "$home/bin/ocamlopt" -o "$SCRATCH/prog/hello" "$SCRATCH/prog/hello.ml"
  check_eq 0 "$r_status" "compile ($r_err)"
  run_capture r "$SCRATCH/prog/hello"
  check_eq "native works" "$r_out" "program output"

  case_begin "$1: ocamlnat"
  printf 'let x = 6 * 7;;\nprint_int x;;\n' >"$SCRATCH/prog/phrase.ml"
  run_capture r "$home/bin/ocamlnat" -noinit "$SCRATCH/prog/phrase.ml"
  check_eq 0 "$r_status" "status ($r_err)"
  check_eq "42" "$r_out" "evaluated phrase"

  case_begin "$1: toplevel init file"
  mkdir -p "$XDG_CONFIG_HOME/ocaml"
  printf 'let from_xdg_init = "xdg";;\n' >"$XDG_CONFIG_HOME/ocaml/init.ml"
  run_capture r bash -c 'printf "print_string from_xdg_init;;\n" | "$1" -noprompt' _ "$home/bin/ocaml"
  check_contains "$r_out" "xdg" "phrase using the init file"
  rm -f "$XDG_CONFIG_HOME/ocaml/init.ml"
}
check_compiler "first build"

case_begin "detection records"
check_file_eq "$home/share/velq/detect/abi.txt" "linux_x86_64"
check_contains "$(cat "$home/share/velq/detect/compile-vars.txt")" "VELQ_COMPILE_SPEC=1" "compile vars"
check_contains "$(cat "$home/share/velq/detect/compile-vars.txt")" "VELQ_COMPILE_TYPE=SYS" "compile vars"
cmp -s "$home/share/velq/detect/post-transform.sh" \
  "$COMPILER_TREE/env/standard-compiler-env-to-ocaml-configure-env.sh" || harness_fail "post-transform.sh differs"

case_begin "reproducible tree"
repro=$home/share/velq/repro/100co
for step in 1-setup 2-build_host 3-build_cross 9-trim; do
  [ -x "$repro/vendor/velq-compiler/src/r-c-ocaml-$step-noargs.sh" ] || harness_fail "$step-noargs missing"
done
for p in a01-alignfiletime a02-nattop a03-keepasm a04-xdg a05-msvccflags; do
  [ -f "$repro/vendor/velq-compiler/src/p/ocaml-common-4_14-$p.patch" ] || harness_fail "patch $p missing"
done
check_missing "$home/src/ocaml/.git" "the trimmed source's .git"
config_first=$("$home/bin/ocamlopt" -config)
files_first=$(cd "$home" && find bin lib/ocaml -type f | LC_ALL=C sort)

case_begin "rebuild from the reproducible tree"
: >"$home/bin/ocamlnat.exe"
: >"$home/lib/ocaml/left-behind.cmi"
status=0
(
  cd "$home" &&
    share/velq/repro/100co/vendor/velq-compiler/src/r-c-ocaml-1-setup-noargs.sh &&
    share/velq/repro/100co/vendor/velq-compiler/src/r-c-ocaml-2-build_host-noargs.sh &&
    share/velq/repro/100co/vendor/velq-compiler/src/r-c-ocaml-9-trim-noargs.sh
) >"$log" 2>&1 || status=$?
check_eq 0 "$status" "status"
[ "$status" -eq 0 ] || { tail -n 60 "$log" >&2; finish; }
check_missing "$home/bin/ocamlnat.exe" "a previous program"
check_missing "$home/lib/ocaml/left-behind.cmi" "the previous lib/ocaml"
check_eq "$config_first" "$("$home/bin/ocamlopt" -config)" "ocamlopt -config"
check_eq "$files_first" "$(cd "$home" && find bin lib/ocaml -type f | LC_ALL=C sort)" "installed files"
check_compiler "rebuild"

finish
