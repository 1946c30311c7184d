#!/usr/bin/env bash
# install-ocaml-compiler.sh on small source trees whose configure or make
# fails: the FATAL line, the logs printed with their prefixes, status 107,
# and what the host build step records before it fails.
# velq-test-shells: dash bash
# velq-test-timeout: 600
# shellcheck disable=SC2154 # r_status, r_out and r_err are set by the harness's run_capture
source "$VELQ_SOURCE_DIR/tests/scripts/lib/harness.sh"
source "$VELQ_SOURCE_DIR/tests/scripts/compiler/lib.sh"

velqdir=$SCRATCH/velq
make_velqdir "$velqdir"
# The build's short temporary parent, in the test's own TMPDIR
export VELQ_TMP_PARENTDIR=$TMPDIR

# fake_tree DIR CONFIGURE-BODY: a 4.13 tree (no host patch applies) with
# the given configure script and a Makefile whose every target fails.
fake_tree() {
  mkdir -p "$1/runtime" "$1/stdlib"
  printf '4.13.1\n' >"$1/VERSION"
  printf '#!/bin/sh\n%s\n' "$2" >"$1/configure"
  chmod +x "$1/configure"
  printf 'coldstart coreall all opt.opt install:\n\t@echo "make: $@ is broken" >&2; false\n' >"$1/Makefile"
  printf 'SAK_CC = cc\nSAK_CFLAGS = -O2\nSAK_LINK = cc -o $(1) $(2)\n' >"$1/runtime/Makefile"
}

fake_tree "$SCRATCH/bad-configure" 'echo "checking for a miracle... no" >config.log; exit 1'
fake_tree "$SCRATCH/bad-make" 'mkdir -p utils; echo "let version = \"4.13.1\"" >utils/config.ml; : >Makefile.config'

# name | source | expected lines
while IFS='|' read -r name source expected; do
  case_begin "$name"
  home=$SCRATCH/home-$name
  mkdir -p "$home"
  run_capture r "$TEST_SHELL" "$velqdir/install-ocaml-compiler.sh" "$velqdir" "$source" linux_x86_64 "$home"
  check_eq 107 "$r_status" "status"
  IFS=';' read -ra lines <<<"$expected"
  for line in "${lines[@]}"; do check_contains "$r_out$r_err" "$line"; done
  check_file_eq "$home/share/velq/detect/abi.txt" "linux_x86_64"
  check_contains "$(cat "$home/share/velq/detect/compile-vars.txt")" "VELQ_COMPILE_TYPE=SYS" "compile-vars.txt"
  [ -x "$home/src/ocaml/support/with-host-c-compiler.sh" ] || harness_fail "no compiler launcher"
done <<TABLE
configure|$SCRATCH/bad-configure|FATAL: ./configure failed;@config.log+| checking for a miracle... no
make|$SCRATCH/bad-make|FATAL: make coldstart failed;@config.ml+| let version = "4.13.1";make: coldstart is broken
TABLE

case_begin "make: the runtime build tool settings"
check_file_eq "$SCRATCH/home-make/src/ocaml/runtime/sak.source.sh" \
  "SAK_CC='cc'
SAK_CFLAGS='-O2'
SAK_LINK='cc -o \$1 \$2'
"

# ---- Windows host: Visual Studio's directories come first in PATH, LIB and
# INCLUDE, for configure and for make's launcher, and no list gets an empty
# entry (the current directory: the OCaml sources). A 4.13 tree for a
# Windows host whose msvs-detect reports its lists as autodetect_compiler
# writes them (PATH ending with ":", LIB and INCLUDE with ";"), and whose
# configure records the lists it was given. MSYS2's cygpath is a stand-in.
fake_tree "$SCRATCH/windows" 'printf "%s|%s|%s" "$PATH" "$LIB" "$INCLUDE" >"$VELQ_TEST_CONFIGURE_LISTS"; exit 1'
mkdir -p "$SCRATCH/windows/flexdll" "$SCRATCH/stand-ins"
printf 'VERSION = 0.39\n' >"$SCRATCH/windows/flexdll/Makefile"
cp "$STAND_INS/cygpath" "$SCRATCH/stand-ins/cygpath"
home=$SCRATCH/home-windows
test_shell=$(command -v "$TEST_SHELL")
# launcher_lists VAR=VALUE...: the PATH|LIB|INCLUDE that make's launcher,
# run by the shell under test with these variables (LIB and INCLUDE unset
# unless given), hands to make.
launcher_lists() {
  env -u LIB -u INCLUDE "$@" "$test_shell" "$home/src/ocaml/support/with-msvs.sh" \
    /bin/sh -c 'printf "%s|%s|%s" "$PATH" "$LIB" "$INCLUDE"'
}
# Visual Studio's PATH as msvs-detect reports it | its entries
while IFS='|' read -r msvs_path vs_path; do
  case_begin "Windows host, Visual Studio's PATH [$msvs_path]: configure's lists"
  cat >"$SCRATCH/windows/msvs-detect" <<EOF
#!/bin/bash
printf '%s\n' 'MSVS_NAME="Visual Studio 2019"' 'MSVS_PATH="$msvs_path"' \
  'MSVS_INC="C:\\\\vs\\\\include;"' 'MSVS_LIB="C:\\\\vs\\\\lib;"'
EOF
  rm -rf "$home"
  mkdir -p "$home"
  VELQ_TEST_CONFIGURE_LISTS=$SCRATCH/configure-lists PATH="$SCRATCH/stand-ins:$PATH" \
    run_capture r env -u INCLUDE 'LIB=C:\my\lib;' \
    "$TEST_SHELL" "$velqdir/install-ocaml-compiler.sh" "$velqdir" "$SCRATCH/windows" windows_x86_64 "$home"
  check_contains "$r_out$r_err" "FATAL: ./configure failed" "configure ran"
  IFS='|' read -r path lib include <<<"$(cat "$SCRATCH/configure-lists")"
  case $path in
    "$vs_path"*) ;;
    *) harness_fail "configure's PATH [$path] does not begin with [$vs_path]" ;;
  esac
  case ":$path:" in *::*) harness_fail "an empty entry in configure's PATH [$path]" ;; esac
  check_eq 'C:\vs\lib;C:\my\lib' "$lib" "configure's LIB"
  check_eq 'C:\vs\include' "$include" "configure's INCLUDE"
  # the caller's lists | the PATH|LIB|INCLUDE that make gets
  while IFS='|' read -r given expected; do
    case_begin "Windows host, Visual Studio's PATH [$msvs_path]: make's launcher given [$given]"
    eval "set -- $given"
    check_eq "$expected" "$(launcher_lists "$@")" "PATH|LIB|INCLUDE"
  done <<TABLE
PATH=/usr/bin:/bin|${vs_path:+$vs_path:}/usr/bin:/bin|C:\vs\lib|C:\vs\include
PATH=/usr/bin:/bin LIB= INCLUDE=|${vs_path:+$vs_path:}/usr/bin:/bin|C:\vs\lib|C:\vs\include
PATH=:/usr/bin::/bin: 'LIB=;C:\my\lib;' 'INCLUDE=C:\my\include;;'|${vs_path:+$vs_path:}/usr/bin:/bin|C:\vs\lib;C:\my\lib|C:\vs\include;C:\my\include
PATH=|$vs_path|C:\vs\lib|C:\vs\include
TABLE
done <<'TABLE'
/c/vs/bin/Hostx64/x64:/c/kits/bin:|/c/vs/bin/Hostx64/x64:/c/kits/bin
|
TABLE

case_begin "the work directory is removed"
leftovers=$(find "$TMPDIR" -mindepth 1 -maxdepth 1 | wc -l)
check_eq 0 "$leftovers" "entries left in TMPDIR"

finish
