#!/usr/bin/env bash
# The version stems of an OCaml source tree and the patches they select, in
# the order they are applied, over the carried patches.
# velq-test-shells: dash bash
# shellcheck disable=SC2154 # r_status, r_out and r_err are set by the harness's run_capture
source "$VELQ_SOURCE_DIR/tests/scripts/lib/harness.sh"

functions=$COMPILER_TREE/src/r-c-ocaml-functions.sh
patches=$COMPILER_TREE/src/p

# selected VERSION KIND: the file names, one per line
selected() {
  in_shell '. "$1"; ocaml_version_stems "$2"
    list_patches "$3" ocaml "$4" "$OCAML_STEM_1" "$OCAML_STEM_2" "$OCAML_STEM_3"' \
    "$functions" "$1" "$patches" "$2" | sed 's|.*/||'
}

common414='ocaml-common-4_14-a01-alignfiletime.patch
ocaml-common-4_14-a02-nattop.patch
ocaml-common-4_14-a03-keepasm.patch
ocaml-common-4_14-a04-xdg.patch
ocaml-common-4_14-a05-msvccflags.patch'

# version | kind | the selected patches
while IFS='|' read -r version kind expected; do
  case_begin "$version $kind"
  check_eq "$(printf '%b' "$expected")" "$(selected "$version" "$kind")" "patches"
done <<TABLE
4.14.2|host|${common414//$'\n'/\\n}
4.14.2+dev0-2023|host|${common414//$'\n'/\\n}
4.14.1|host|${common414//$'\n'/\\n}
4.14.0|host|${common414//$'\n'/\\n}\nocaml-common-4_14_0-a01-fmatest.patch
4.14.2|cross|${common414//$'\n'/\\n}\nocaml-cross-4_14-a01.patch\nocaml-cross-4_14_2-a02-arm32.patch
4.14.0|cross|${common414//$'\n'/\\n}\nocaml-cross-4_14-a01.patch\nocaml-common-4_14_0-a01-fmatest.patch\nocaml-cross-4_14_0-a02-arm32.patch
4.12.0|host|ocaml-common-4_12-a01-alignfiletime.patch
4.12.1|cross|ocaml-common-4_12-a01-alignfiletime.patch\nocaml-cross-4_12-a01.patch\nocaml-cross-4_12-a02-arm32.patch
4.13.1|host|
4.13.1|cross|ocaml-cross-4_13-a01.patch
4.11.2|host|
5.2.0|cross|
TABLE

# Versions outside the stems end the setup with 123.
while IFS='|' read -r version stem_case; do
  case_begin "unsupported $version"
  run_capture r in_shell '. "$1"; ocaml_version_stems "$2"; echo reached' "$functions" "$version"
  check_eq 123 "$r_status" "status"
  check_eq "FATAL: Unsupported stemming case $stem_case for version $version" "$r_err" "message"
  check_eq "" "$r_out" "output"
done <<'TABLE'
3.12.1|1
10.0.0|1
4.10.2|2
4.15.0|2
4.14|3
4.14.x|3
4.14.1.2|3
TABLE

# flexdll: patches chosen by the stems "0" and "0_39" or "0_42", from a
# directory of named patches; the build carries none of its own.
flexdll_fixture=$VELQ_SOURCE_DIR/tests/fixtures/scripts/flexdll-patches
while IFS='|' read -r version kind dir expected; do
  case_begin "flexdll $version $kind ($dir)"
  case $dir in
    fixture) dir=$flexdll_fixture ;;
    carried) dir=$patches ;;
  esac
  got=$(in_shell '. "$1"; flexdll_version_stems "$2"
    list_patches "$3" flexdll "$4" "$FLEXDLL_STEM_1" "$FLEXDLL_STEM_2"' \
    "$functions" "$version" "$dir" "$kind" | sed 's|.*/||')
  check_eq "$(printf '%b' "$expected")" "$got" "patches"
done <<'TABLE'
0.39|cross|fixture|flexdll-common-0-a01-every.patch\nflexdll-cross-0_39-a01-cross39.patch
0.39.1|host|fixture|flexdll-common-0-a01-every.patch\nflexdll-host-0_39-a01-host39.patch
0.42|cross|fixture|flexdll-common-0-a01-every.patch\nflexdll-cross-0_42-a01-cross42.patch
0.43|cross|fixture|flexdll-common-0-a01-every.patch
0.39|cross|carried|
0.42|cross|carried|
0.39|host|carried|
TABLE

finish
