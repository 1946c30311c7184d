#!/usr/bin/env bash
# The host build on this machine, end to end: the system compiler that the
# launcher's first use built (the test e2e.compiler_first_use, whose
# install-ocaml-compiler.sh run builds OCaml 4.14.1, the npm source release,
# from a local git repository standing in for the OCaml source repository)
# works, carries its detection records and its reproducible tree, and that
# tree reruns the same build without arguments.
#
# The rerun proves itself without a second full build: its setup fetches
# and patches the source for real, and its build step configures it for
# real, both compared with the first build's; only the make steps are
# recorded instead of run (the first build ran them on the same configured
# source), and the recorded install puts the first build's files back so
# that the rerun's last steps run as they would.
# velq-test-shells: dash
# velq-test-labels: compiler-build
# velq-test-timeout: 1800
# velq-test-fixtures: system_compiler
# shellcheck disable=SC2154 # r_status, r_out and r_err are set by the harness's run_capture
source "$VELQ_SOURCE_DIR/tests/scripts/lib/harness.sh"

kept=${VELQ_SYSTEM_COMPILER_DIR:?run the driver through CTest}
home=$kept/velq
[ -x "$home/bin/ocamlopt" ] || skip "no system compiler in $home (e2e.compiler_first_use builds it)"
# The first build's source repository and the git that maps the pinned
# commit to that repository's tag. Its configure arguments are not given
# again: the reproducible tree holds them.
export VELQ_OCAML_GIT_URL=$kept/origin
export PATH=$kept/git-mapper:$PATH
export VELQ_TMP_PARENTDIR=$TMPDIR
unset VELQ_HOST_OCAML_CONFIGURE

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
detect=$home/share/velq/detect
check_file_eq "$detect/abi.txt" "linux_x86_64"
check_contains "$(cat "$detect/compile-vars.txt")" "VELQ_COMPILE_SPEC=1" "compile vars"
check_contains "$(cat "$detect/compile-vars.txt")" "VELQ_COMPILE_TYPE=SYS" "compile vars"
cmp -s "$detect/post-transform.sh" \
  "$COMPILER_TREE/env/standard-compiler-env-to-ocaml-configure-env.sh" || harness_fail "post-transform.sh differs"

case_begin "reproducible tree"
repro=share/velq/repro/100co/vendor/velq-compiler/src
for step in 1-setup 2-build_host 3-build_cross 9-trim; do
  [ -x "$home/$repro/r-c-ocaml-$step-noargs.sh" ] || harness_fail "$step-noargs missing"
done
patches=(a01-alignfiletime a02-nattop a03-keepasm a04-xdg a05-msvccflags)
for p in "${patches[@]}"; do
  [ -f "$home/$repro/p/ocaml-common-4_14-$p.patch" ] || harness_fail "patch $p missing"
done
check_missing "$home/src/ocaml/.git" "the trimmed source's .git"

# What the rerun is compared with: the first build's compiler, installed
# files, detection records, configuration and source (hard links: the rerun
# replaces files rather than writing into them).
first=$SCRATCH/first
mkdir -p "$first/install/lib"
config_first=$("$home/bin/ocamlopt" -config)
files_first=$(cd "$home" && find bin lib/ocaml -type f | LC_ALL=C sort)
cp -a "$home/bin" "$first/install/bin"
cp -a "$home/lib/ocaml" "$first/install/lib/ocaml"
cp -a "$detect" "$first/detect"
cp -al "$home/src/ocaml" "$first/src" 2>/dev/null || cp -a "$home/src/ocaml" "$first/src"

# The recording make: the build's make steps ("make -j N -l N TARGET...")
# are written to a log, and "install" puts the first build's files back;
# any other make (the build asks make for settings) is the real one.
real_make=$(command -v make) || skip "make is needed"
mkdir -p "$SCRATCH/make-bin"
cat >"$SCRATCH/make-bin/make" <<EOF
#!/bin/sh
if [ "\$1" = -j ]; then
  printf '%s\n' "\$*" >>'$SCRATCH/make.log'
  shift 4
  case " \$* " in *" install "*) cp -R '$first/install/.' '$home/' ;; esac
  exit 0
fi
exec '$real_make' "\$@"
EOF
chmod +x "$SCRATCH/make-bin/make"

case_begin "rerun: setup"
: >"$home/bin/ocamlnat.exe"
: >"$home/lib/ocaml/left-behind.cmi"
log=$SCRATCH/rerun.log
status=0
(cd "$home" && "$repro/r-c-ocaml-1-setup-noargs.sh") >"$log" 2>&1 || status=$?
check_eq 0 "$status" "status"
[ "$status" -eq 0 ] || { tail -n 60 "$log" >&2; finish; }
check_missing "$home/bin/ocamlnat.exe" "a previous program"
check_missing "$home/bin/ocamlopt" "the previous compiler"
check_missing "$home/lib/ocaml/left-behind.cmi" "the previous lib/ocaml"
expected_subjects=""
for p in "${patches[@]}"; do
  expected_subjects="Ombrix ocaml common patch ocaml-common-4_14-$p.patch"$'\n'"$expected_subjects"
done
check_eq "${expected_subjects%$'\n'}" "$(git -C "$home/src/ocaml" log --format=%s -n 5)" "patch commits"
# (The setup adds the build's settings query to the source.)
check_eq "?? runtime/get_sak.make" "$(git -C "$home/src/ocaml" status --porcelain)" "a clean source"
tracked_sums() {
  (cd "$1" && git -C "$home/src/ocaml" ls-files -z | xargs -0 sha256sum)
}
check_eq "$(tracked_sums "$first/src")" "$(tracked_sums "$home/src/ocaml")" "the source"

case_begin "rerun: build"
status=0
(cd "$home" && PATH=$SCRATCH/make-bin:$PATH "$repro/r-c-ocaml-2-build_host-noargs.sh") >"$log" 2>&1 ||
  status=$?
check_eq 0 "$status" "status"
[ "$status" -eq 0 ] || { tail -n 60 "$log" >&2; finish; }
cmp -s "$first/src/Makefile.config" "$home/src/ocaml/Makefile.config" ||
  harness_fail "configure found another configuration: $(diff "$first/src/Makefile.config" "$home/src/ocaml/Makefile.config")"
diff -r "$first/detect" "$detect" >/dev/null || harness_fail "the detection records differ"
cpus=$(sed -n '1s/^-j \([0-9]*\) .*/\1/p' "$SCRATCH/make.log")
steps=""
for target in coldstart coreall all opt.opt install; do
  steps="$steps-j $cpus -l $cpus $target"$'\n'
done
check_eq "${steps%$'\n'}" "$(cat "$SCRATCH/make.log")" "make steps"

case_begin "rerun: trim"
status=0
(cd "$home" && "$repro/r-c-ocaml-9-trim-noargs.sh") >"$log" 2>&1 || status=$?
check_eq 0 "$status" "status"
check_missing "$home/src/ocaml/.git" "the trimmed source's .git"
check_eq "$config_first" "$("$home/bin/ocamlopt" -config)" "ocamlopt -config"
check_eq "$files_first" "$(cd "$home" && find bin lib/ocaml -type f | LC_ALL=C sort)" "installed files"
check_compiler "rerun"

finish
