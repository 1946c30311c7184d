#!/usr/bin/env bash
# Quoting and text functions of the shell library: words quoted by one shell
# read back unchanged by dash and by bash through eval, the OCaml string and
# single-quote escapes, replace_all, change_suffix and buildhost_pathize.
# velq-test-shells: dash bash
# shellcheck disable=SC2154 # r_status, r_out and r_err are set by the harness's run_capture
. "$VELQ_SOURCE_DIR/tests/scripts/lib/harness.sh"
export LIB=$SCRIPTS_TREE/vendor/librt/unix/crossplatform-functions.sh

# A directory where an unquoted "*" or a command substitution would show.
mkdir -p "$SCRATCH/cwd"
: >"$SCRATCH/cwd/some-file"
words=("" "a b" "it's" 'say "hi"' 'back\slash\' '$(touch pwned)' '`touch pwned`' '*' $'two\nlines'
  $'tab\there' 'ünïcødé ☃' $'trailing\n' '-n' 'a=b' "'" '~' '$HOME' '!x' 'plain' '%+,.:@/_-')
printf '%s\0' "${words[@]}" >"$SCRATCH/expected"

case_begin escape-args-round-trip
quoted=$(cd "$SCRATCH/cwd" && in_shell 'set -euf; . "$LIB"; escape_args_for_shell "$@"' "${words[@]}")
for reader in dash bash; do
  (cd "$SCRATCH/cwd" && "$reader" -c 'eval "set -- $1"; printf "%s\0" "$@"' x "$quoted") >"$SCRATCH/got"
  if ! cmp -s "$SCRATCH/expected" "$SCRATCH/got"; then
    harness_fail "read back by $reader: $(od -c "$SCRATCH/got" | head -20)"
  fi
  check_missing "$SCRATCH/cwd/pwned" "nothing ran when $reader read the words"
done
check_eq "plain %+,.:@/_-" "${quoted##*\'~\' \'\$HOME\' \'!x\' }" "safe words stay bare"

case_begin escape-string-round-trip
for word in "${words[@]}"; do
  quoted=$(in_shell '. "$LIB"; escape_string_for_shell "$1"' "$word")
  for reader in dash bash; do
    got=$(cd "$SCRATCH/cwd" && "$reader" -c 'eval "set -- $1"; printf "%s|" "$#" "$1"' x "$quoted")
    check_eq "1|$word|" "$got" "[$word] read back by $reader"
  done
done

case_begin ocaml-string
# word, escaped word
while IFS='|' read -r word expected; do
  lib 'escape_arg_as_ocaml_string "$1"' "$word"
  check_eq "$expected" "$r_out" "[$word]"
done <<'ROWS'
plain|plain
C:\Program Files\x|C:\\Program Files\\x
say "hi"|say \"hi\"
\"|\\\"
|
ROWS

case_begin single-quote-stdin
run_capture r bash -c 'printf "%s" "$1" | "$2" -c ". \"\$LIB\"; escape_stdin_for_single_quote"' x "it's 'quoted'" "$TEST_SHELL"
check_eq "it'\"'\"'s '\"'\"'quoted'\"'\"'" "$r_out"

case_begin replace
# text, old, new, replace_all's result, change_suffix's result
while IFS='|' read -r text old new all suffix; do
  lib 'replace_all "$1" "$2" "$3"; change_suffix "$1" "$2" "$3"' "$text" "$old" "$new"
  check_eq "$all
$suffix" "$r_out" "[$text] [$old] -> [$new]"
done <<'ROWS'
run.sh|.sh|-noargs.sh|run-noargs.sh|run-noargs.sh
a.sh.sh|.sh|.txt|a.txt.txt|a.sh.txt
xsh|.sh|-noargs.sh|xsh|xsh
a-b-c|-|_|a_b_c|a-b-c
x@@Y@@z|@@Y@@|dir/&\1|xdir/&\1z|x@@Y@@z
same|q|b|same|same
text||new|text|text
ROWS

case_begin buildhost-pathize
lib 'cd "$1"; for p in rel rel/ /abs/x/ / "with space"; do buildhost_pathize "$p"; printf "%s|" "$buildhost_pathize_RETVAL"; done' "$SCRATCH"
check_eq "$SCRATCH/rel|$SCRATCH/rel|/abs/x|/|$SCRATCH/with space|" "$r_out"

finish
