#!/usr/bin/env bash
# restore-ocaml-shims.sh: the launcher goes back in front of ocamlc, ocamlcp
# and ocaml wherever the real program has a "-real" sibling.
# velq-test-shells: dash bash
# shellcheck disable=SC2154 # r_status, r_out and r_err are set by the harness's run_capture
source "$VELQ_SOURCE_DIR/tests/scripts/lib/harness.sh"

script=$SCRIPTS_TREE/restore-ocaml-shims.sh

# name | files in bin (name:content, the launcher executable) | expected
# content of ocamlc ocamlcp ocaml (ocaml.exe for the .exe cases)
while IFS='|' read -r name files expected; do
  case_begin "$name"
  dir=$SCRATCH/$RANDOM
  mkdir -p "$dir/bin"
  for f in $files; do
    printf '%s' "${f#*:}" >"$dir/bin/${f%%:*}"
    case ${f%%:*} in with-velq | with-velq.exe) chmod 755 "$dir/bin/${f%%:*}" ;; esac
  done
  run_capture r "$TEST_SHELL" "$script" "$dir"
  check_eq 0 "$r_status" "status ($r_err)"
  set -- $expected
  for tool in ocamlc ocamlcp ocaml; do
    want=$1; shift
    if [ "$want" = - ]; then check_missing "$dir/bin/$tool"; else check_file_eq "$dir/bin/$tool" "$want" "$tool"; fi
  done
done <<'TABLE'
all three with real siblings|with-velq:SHIM ocamlc:C ocamlc-real:RC ocamlcp:CP ocamlcp-real:RCP ocaml:T ocaml-real:RT|SHIM SHIM SHIM
only where a real sibling exists|with-velq:SHIM ocamlc:C ocamlc-real:RC ocamlcp:CP ocaml:T|SHIM CP T
a missing program gets the shim|with-velq:SHIM ocaml-real:RT|- - SHIM
no launcher|ocamlc:C ocamlc-real:RC|C - -
TABLE

case_begin "Windows names"
dir=$SCRATCH/windows
mkdir -p "$dir/bin"
printf 'SHIM' >"$dir/bin/with-velq.exe"; chmod 755 "$dir/bin/with-velq.exe"
printf 'T' >"$dir/bin/ocaml.exe"; printf 'RT' >"$dir/bin/ocaml-real.exe"
run_capture r "$TEST_SHELL" "$script" "$dir"
check_eq 0 "$r_status" "status"
check_file_eq "$dir/bin/ocaml.exe" "SHIM" "ocaml.exe"
[ -x "$dir/bin/ocaml.exe" ] || harness_fail "ocaml.exe is not executable"

case_begin "a launcher that is not executable"
dir=$SCRATCH/noexec
mkdir -p "$dir/bin"
printf 'SHIM' >"$dir/bin/with-velq"; chmod 644 "$dir/bin/with-velq"
printf 'C' >"$dir/bin/ocamlc"; printf 'RC' >"$dir/bin/ocamlc-real"
run_capture r "$TEST_SHELL" "$script" "$dir"
check_file_eq "$dir/bin/ocamlc" "C" "ocamlc"

case_begin "usage"
run_capture r "$TEST_SHELL" "$script"
check_eq 1 "$r_status" "status"
check_contains "$r_err" "usage: restore-ocaml-shims.sh INSTALLDIR" "message"

finish
