#!/usr/bin/env bash
# The setup step of the compiler build on small source trees: its option
# errors, bad input, fetching a commit from a git repository (reused when
# already there, fetched again when its .git is corrupt), the removal of a
# previous installation, and the reproducible tree with its rerun scripts.
# velq-test-shells: dash bash
# velq-test-timeout: 600
# shellcheck disable=SC2154 # r_status, r_out and r_err are set by the harness's run_capture
source "$VELQ_SOURCE_DIR/tests/scripts/lib/harness.sh"
source "$VELQ_SOURCE_DIR/tests/scripts/compiler/lib.sh"

velqdir=$SCRATCH/velq
make_velqdir "$velqdir"
setup=$velqdir/vendor/velq-compiler/src/r-c-ocaml-1-setup.sh

# fake_tree DIR VERSION: the few files of an OCaml source tree the setup
# reads (no patch of the build applies to 4.13 host builds).
fake_tree() {
  mkdir -p "$1/runtime"
  printf '%s\n\n# The version string\n' "$2" >"$1/VERSION"
  printf '#!/bin/sh\nexit 0\n' >"$1/configure"
  printf 'all:\n' >"$1/Makefile"
  printf 'runtime\n' >"$1/runtime/README"
}

# tree_listing DIR: every file with its digest, to see that nothing changed
tree_listing() { (cd "$1" && find . -type f -exec md5sum {} + | LC_ALL=C sort); }

# ---- Option errors
while IFS='|' read -r name args status message; do
  case_begin "options: $name"
  eval "set -- $args"
  run_capture r "$TEST_SHELL" "$setup" "$@"
  check_eq "$status" "$r_status" "status"
  check_contains "$r_err" "$message" "message"
done <<TABLE
nothing||1|Missing required options
no target|-d '$velqdir' -v 4.14.1|1|Missing required options
no source|-d '$velqdir' -t '$SCRATCH/t'|1|Missing required options
no velqroot|-d '$SCRATCH' -t '$SCRATCH/t' -v 4.14.1|1|Expected a VELQDIR at $SCRATCH but no .velqroot found
-r with -a|-d '$velqdir' -t '$SCRATCH/t' -v 4.14.1 -r -a linux_arm64|1|-r and -a TARGETABIS cannot be used at the same time
deprecated -u|-d '$velqdir' -u 4.14.1|1|WARNING: r-c-ocaml-1-setup.sh -u COMMIT is deprecated. Use -v option instead
unknown option|-d '$velqdir' -t '$SCRATCH/t' -v 4.14.1 -Q|1|Invalid option: -Q
subdirectory outside|-d '$velqdir' -t '$SCRATCH/t' -v 4.14.1 -f /elsewhere/src|107|FATAL: Could not resolve HOSTSRC_SUBDIR=/elsewhere/src as a subdirectory of $SCRATCH/t
TABLE
check_missing "$SCRATCH/t/src" "a refused setup's source directory"

# ---- Bad input: nothing outside the target directory changes
before=$(tree_listing "$velqdir")
mkdir -p "$SCRATCH/not-ocaml" "$SCRATCH/file"
printf 'hello\n' >"$SCRATCH/not-ocaml/README"
fake_tree "$SCRATCH/old" 3.12.1
fake_tree "$SCRATCH/unpatchable" 4.14.1
: >"$SCRATCH/file/plain"
while IFS='|' read -r name source target status message; do
  case_begin "bad input: $name"
  src_before=$(tree_listing "$source")
  run_capture r "$TEST_SHELL" "$setup" -d "$velqdir" -t "$target" -v "$source" -e linux_x86_64
  check_eq "$status" "$r_status" "status"
  check_contains "$r_out$r_err" "$message" "message"
  check_eq "$src_before" "$(tree_listing "$source")" "the source directory"
done <<TABLE
not an OCaml tree|$SCRATCH/not-ocaml|$SCRATCH/t1|107|is not an OCaml source tree
version outside the stems|$SCRATCH/old|$SCRATCH/t2|123|FATAL: Unsupported stemming case 1 for version 3.12.1
patch that does not apply|$SCRATCH/unpatchable|$SCRATCH/t3|128|FATAL: Command failed with exit code 128: git -C $SCRATCH/t3/src/ocaml am
home that cannot be made|$SCRATCH/not-ocaml|$SCRATCH/file/plain/home|1|
TABLE
case_begin "bad input: scripts directory"
check_eq "$before" "$(tree_listing "$velqdir")" "the scripts directory"
check_missing "$SCRATCH/t2/src/ocaml/.git/rebase-apply" "an am left behind by the version check"

# ---- From a commit of a git repository
fake_tree "$SCRATCH/fake" 4.13.1
commit=$(make_origin "$SCRATCH/fake" "$SCRATCH/origin")
export VELQ_OCAML_GIT_URL=$SCRATCH/origin
home=$SCRATCH/home
mkdir -p "$home/bin" "$home/lib/ocaml"
for f in ocamlc ocamlnat.exe ocamlrun flexlink.exe users-own-tool; do : >"$home/bin/$f"; done
: >"$home/lib/ocaml/stdlib.cma"

# ---- A source that is no directory, commit id or tag name: git never sees
# it (as an option, it would run a command of the caller's choosing). The
# command is one word, velq-pwn on PATH, so that the source is a valid tag
# name but for its leading dash.
mkdir -p "$SCRATCH/pwn-bin"
printf '#!/bin/sh\n: >%s\nexec git-upload-pack "$@"\n' "'$SCRATCH/PWNED'" >"$SCRATCH/pwn-bin/velq-pwn"
chmod +x "$SCRATCH/pwn-bin/velq-pwn"
export PATH="$SCRATCH/pwn-bin:$PATH"
while IFS='|' read -r name source; do
  case_begin "refused source: $name"
  run_capture r "$TEST_SHELL" "$setup" -d "$velqdir" -t "$SCRATCH/t-refused" -v "$source" -e linux_x86_64
  check_eq 1 "$r_status" "status"
  check_contains "$r_err" "FATAL: The OCaml source $source is neither a directory nor a git commit id or tag name" "message"
  check_missing "$SCRATCH/PWNED" "what the source would have run"
  check_missing "$SCRATCH/t-refused" "the target directory"
done <<TABLE
upload-pack option|--upload-pack=velq-pwn
another option|-c
no revision name|a..b
TABLE

case_begin "commit: first setup"
run_capture r "$TEST_SHELL" "$setup" -d "$velqdir" -t "$home" -v "$commit" -e linux_x86_64 \
  -k "$velqdir/vendor/velq-compiler/env/standard-compiler-env-to-ocaml-configure-env.sh" -z
check_eq 0 "$r_status" "status ($r_err)"
check_eq "$commit" "$(git -C "$home/src/ocaml" rev-parse HEAD)" "checked-out commit"
for f in ocamlc ocamlnat.exe ocamlrun flexlink.exe; do check_missing "$home/bin/$f"; done
check_missing "$home/lib/ocaml" "the previous lib/ocaml"
[ -e "$home/bin/users-own-tool" ] || harness_fail "a file that is not an OCaml program was removed"
[ -f "$home/src/ocaml/runtime/get_sak.make" ] || harness_fail "get_sak.make not installed"

case_begin "commit: reproducible tree"
repro=$home/share/velq/repro/100co
for f in .velqroot README.md vendor/librt/unix/crossplatform-functions.sh vendor/librt/unix/_common_tool.sh \
  vendor/velq-compiler/src/r-c-ocaml-functions.sh vendor/velq-compiler/src/r-c-ocaml-check_linker.sh \
  vendor/velq-compiler/src/r-c-ocaml-get_sak.make vendor/velq-compiler/src/r-c-ocaml-0-system.sh \
  vendor/velq-compiler/env/standard-compiler-env-to-ocaml-configure-env.sh; do
  [ -f "$repro/$f" ] || harness_fail "$f missing from the reproducible tree"
done
for step in 1-setup 2-build_host 3-build_cross 9-trim; do
  [ -x "$repro/vendor/velq-compiler/src/r-c-ocaml-$step-noargs.sh" ] || harness_fail "$step-noargs missing"
done
check_contains "$(cat "$repro/README.md")" "share/velq/repro/100co/vendor/velq-compiler/src/r-c-ocaml-2-build_host-noargs.sh" "README"
check_contains "$(cat "$repro/vendor/velq-compiler/src/r-c-ocaml-2-build_host-noargs.sh")" "-q" "host-only build"
check_contains "$(cat "$repro/vendor/velq-compiler/src/r-c-ocaml-9-trim-noargs.sh")" "-z" "trim"

case_begin "commit: second setup reuses the checkout"
: >"$home/bin/ocamlopt"
mv "$SCRATCH/origin" "$SCRATCH/origin-away"
: >"$home/src/ocaml/.git/velq-test-marker"
run_capture r "$TEST_SHELL" "$setup" -d "$velqdir" -t "$home" -v "$commit" -e linux_x86_64
check_eq 0 "$r_status" "status without the repository ($r_err)"
[ -e "$home/src/ocaml/.git/velq-test-marker" ] || harness_fail "the checkout was not reused"
check_missing "$home/bin/ocamlopt" "the previous ocamlopt"
mv "$SCRATCH/origin-away" "$SCRATCH/origin"

case_begin "commit: corrupt .git is fetched again"
find "$home/src/ocaml/.git/objects" -type f -path '*/objects/??/*' | head -n 1 | xargs rm -f
run_capture r "$TEST_SHELL" "$setup" -d "$velqdir" -t "$home" -v "$commit" -e linux_x86_64
check_eq 0 "$r_status" "status ($r_err)"
check_missing "$home/src/ocaml/.git/velq-test-marker" "the corrupt repository"
check_eq "$commit" "$(git -C "$home/src/ocaml" rev-parse HEAD)" "fetched commit"
git -C "$home/src/ocaml" fsck --strict --no-dangling --no-progress >/dev/null 2>&1 ||
  harness_fail "the fetched repository fails fsck"

case_begin "commit: sources copied from a template first"
run_capture r "$TEST_SHELL" "$setup" -d "$velqdir" -t "$SCRATCH/home-template" -v "$commit" -e linux_x86_64 \
  -o "$SCRATCH/fake"
check_eq 0 "$r_status" "status ($r_err)"
check_eq "$commit" "$(git -C "$SCRATCH/home-template/src/ocaml" rev-parse HEAD)" "checked-out commit"

# ---- The rerun scripts hold what this run was given and computed
# rerun_args FILE: the arguments a rerun script passes on, one a line.
rerun_args() { sed 's|^exec "$(dirname "$0")"/[^ ]*|printf "%s\\n"|' "$1" | sh; }
# name | setup options | option | its value in the rerun scripts | steps
while IFS='|' read -r name options option value steps; do
  case_begin "rerun scripts: $name"
  eval "set -- $options"
  rm -rf "$SCRATCH/home-rerun"
  run_capture r "$TEST_SHELL" "$setup" -d "$velqdir" -t "$SCRATCH/home-rerun" -v "$commit" -e linux_x86_64 "$@"
  check_eq 0 "$r_status" "status ($r_err)"
  for step in $steps; do
    got=$(rerun_args "$SCRATCH/home-rerun/share/velq/repro/100co/vendor/velq-compiler/src/r-c-ocaml-$step-noargs.sh" |
      awk -v o="$option" 'take { print; exit } $0 == o { take = 1 }')
    check_eq "$value" "$got" "$option of $step"
  done
done <<'TABLE'
Visual Studio preference given|-b 'VS17.8'|-b|VS17.8|1-setup 2-build_host 3-build_cross
Visual Studio preference by default||-b|VS16.*;VS15.*;VS14.0|1-setup 2-build_host 3-build_cross
flexlink flags|-l '-link -debug'|-l|-link -debug|1-setup 2-build_host 3-build_cross
host configure arguments|-m '--disable-debugger'|-m|--disable-debugger|1-setup 2-build_host
TABLE

case_begin "commit: the rerun script from the target"
# Set up as install-ocaml-compiler.sh does it: from VELQDIR, the adapter
# given relative to it.
adapter=vendor/velq-compiler/env/standard-compiler-env-to-ocaml-configure-env.sh
run_capture r bash -c 'cd "$1" && "$2" "$3" -d "$1" -t "$4" -v "$5" -e linux_x86_64 -k "$6" -z' \
  _ "$velqdir" "$TEST_SHELL" "$setup" "$home" "$commit" "$adapter"
check_eq 0 "$r_status" "setup status ($r_err)"
noargs=$home/share/velq/repro/100co/vendor/velq-compiler/src/r-c-ocaml-1-setup-noargs.sh
first_noargs=$(cat "$noargs")
check_contains "$first_noargs" "$adapter" "adapter in the rerun script"
run_capture r bash -c 'cd "$1" && share/velq/repro/100co/vendor/velq-compiler/src/r-c-ocaml-1-setup-noargs.sh' \
  _ "$home"
check_eq 0 "$r_status" "status ($r_err)"
check_contains "$r_out" "Already deployed the reproducible scripts. Replacing them as needed" "message"
# 4.13 host builds apply no patch, so the tree carries none to look for:
# standard error holds only the logged commands.
check_eq "" "$(grep -v '^\[[0-9T:+-]*\] ' <<<"$r_err" || true)" "standard error beyond the logged commands"
check_eq "$commit" "$(git -C "$home/src/ocaml" rev-parse HEAD)" "commit"
check_eq "$first_noargs" "$(cat "$noargs")" "the rerun script after a rerun"

# ---- Behind the refusal of a leading dash, git's own end of options: a copy
# of the setup that lets the option through still has git take it for a
# revision, in a new checkout and in one that is reused.
case_begin "refused source: git reads no option from the source, even past the first check"
unchecked=$SCRATCH/velq-unchecked
make_velqdir "$unchecked"
unchecked_setup=$unchecked/vendor/velq-compiler/src/r-c-ocaml-1-setup.sh
sed -i 's/^\( *-\*)\) SOURCE_REFUSED=ON ;;$/\1 SOURCE_REFUSED=OFF ;;/' "$unchecked_setup"
if cmp -s "$setup" "$unchecked_setup"; then harness_fail "the copy of the setup still refuses a leading dash"; fi
for target in "$SCRATCH/t-unchecked" "$SCRATCH/home-template"; do
  rm -f "$SCRATCH/PWNED"
  run_capture r "$TEST_SHELL" "$unchecked_setup" -d "$unchecked" -t "$target" -v --upload-pack=velq-pwn -e linux_x86_64
  [ "$r_status" -ne 0 ] || harness_fail "the setup into $target succeeded"
  check_missing "$SCRATCH/PWNED" "what the source would have run in $target"
done

finish
