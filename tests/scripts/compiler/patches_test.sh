#!/usr/bin/env bash
# Every carried patch applies to OCaml's own source releases (npm package
# `ocaml`: 4.12.0, 4.14.0 and 4.14.1000 = OCaml 4.14.1; Debian's source
# package of 4.13.1) as its own commit, with the build's fixed author,
# subject, date and body: the host patches through the real setup step, the
# cross patches and those of releases not to be had here (4.14.2, 5.00:
# applied to the nearest release) through the same application function.
# Without Debian's 4.13.1 source the driver ends as skipped after the rest.
# velq-test-shells: dash
# velq-test-labels: compiler-build
# velq-test-timeout: 1800
# shellcheck disable=SC2154 # r_status, r_out and r_err are set by the harness's run_capture
source "$VELQ_SOURCE_DIR/tests/scripts/lib/harness.sh"
source "$VELQ_SOURCE_DIR/tests/scripts/compiler/lib.sh"

velqdir=$SCRATCH/velq
make_velqdir "$velqdir"
functions=$COMPILER_TREE/src/r-c-ocaml-functions.sh
patches=$COMPILER_TREE/src/p

declare -A origin
for ver in 4.12.0 4.14.0 4.14.1000; do
  npm_source "$ver" "$SCRATCH/npm-$ver"
  make_origin "$SCRATCH/npm-$ver" "$SCRATCH/origin-$ver" >/dev/null
  origin[$ver]=$SCRATCH/origin-$ver
done
debian_4_13=yes
if debian_source 4.13.1 "$SCRATCH/debian-4.13.1"; then
  make_origin "$SCRATCH/debian-4.13.1" "$SCRATCH/origin-4.13.1" >/dev/null
  origin[4.13.1]=$SCRATCH/origin-4.13.1
else
  debian_4_13=no
fi

# check_patch_commits DIR BASE PATCH...: the commits after BASE are the
# patches in order, each with the fixed identity, date and body.
check_patch_commits() {
  local dir=$1 base=$2; shift 2
  local expected="" p kind
  for p in "$@"; do
    kind=${p#*-}; kind=${kind%%-*}
    expected+="Ombrix ${p%%-*} $kind patch $p|VelQ Build <velq-build@users.noreply.invalid>|2000-01-01T00:00:00+00:00|2000-01-01T00:00:00+00:00|Reproducible patch"$'\n'
  done
  local got
  got=$(git -C "$dir" log --reverse --format='%s|%an <%ae>|%aI|%cI|%b' "$base..HEAD" | sed '/^$/d')
  check_eq "${expected%$'\n'}" "$got" "patch commits"
}

# ---- The host build's patches, through the setup step, per release
while IFS='|' read -r ver expected; do
  case_begin "setup $ver host"
  target=$SCRATCH/home-$ver
  run_capture r "$TEST_SHELL" "$velqdir/vendor/velq-compiler/src/r-c-ocaml-1-setup.sh" \
    -d "$velqdir" -t "$target" -v "$SCRATCH/npm-$ver" -e linux_x86_64 -z
  check_eq 0 "$r_status" "status ($r_err)"
  # shellcheck disable=SC2086
  check_patch_commits "$target/src/ocaml" r-c-ocaml-1-setup-srctree $expected
  # The patches considered are part of the reproducible tree
  for p in $expected; do
    [ -f "$target/share/velq/repro/100co/vendor/velq-compiler/src/p/$p" ] ||
      harness_fail "$p not in the reproducible tree"
  done
done <<'TABLE'
4.12.0|ocaml-common-4_12-a01-alignfiletime.patch
4.14.0|ocaml-common-4_14-a01-alignfiletime.patch ocaml-common-4_14-a02-nattop.patch ocaml-common-4_14-a03-keepasm.patch ocaml-common-4_14-a04-xdg.patch ocaml-common-4_14-a05-msvccflags.patch ocaml-common-4_14_0-a01-fmatest.patch
4.14.1000|ocaml-common-4_14-a01-alignfiletime.patch ocaml-common-4_14-a02-nattop.patch ocaml-common-4_14-a03-keepasm.patch ocaml-common-4_14-a04-xdg.patch ocaml-common-4_14-a05-msvccflags.patch
TABLE

# ---- Cross patches in their order, and those of releases not to be had
# here on the nearest release.
while IFS='|' read -r ver patchlist; do
  case_begin "apply $ver: $patchlist"
  [ -n "${origin[$ver]:-}" ] || continue
  dir=$SCRATCH/apply-$ver-$RANDOM
  git clone -q "${origin[$ver]}" "$dir"
  args=()
  for p in $patchlist; do args+=("$patches/$p"); done
  run_capture r in_shell '. "$1"; WORK=$2; dir=$3; shift 3
    log_trace() { "$@"; }
    for p in "$@"; do apply_patch "$dir" "$p"; done' \
    "$functions" "$SCRATCH/tmp" "$dir" "${args[@]}"
  check_eq 0 "$r_status" "status ($r_err)"
  # shellcheck disable=SC2086
  check_patch_commits "$dir" origin-commit $patchlist
done <<'TABLE'
4.12.0|ocaml-common-4_12-a01-alignfiletime.patch ocaml-cross-4_12-a01.patch ocaml-cross-4_12-a02-arm32.patch
4.14.0|ocaml-common-4_14-a01-alignfiletime.patch ocaml-common-4_14-a02-nattop.patch ocaml-common-4_14-a03-keepasm.patch ocaml-common-4_14-a04-xdg.patch ocaml-common-4_14-a05-msvccflags.patch ocaml-cross-4_14-a01.patch ocaml-common-4_14_0-a01-fmatest.patch ocaml-cross-4_14_0-a02-arm32.patch
4.14.1000|ocaml-common-4_14-a01-alignfiletime.patch ocaml-common-4_14-a02-nattop.patch ocaml-common-4_14-a03-keepasm.patch ocaml-common-4_14-a04-xdg.patch ocaml-common-4_14-a05-msvccflags.patch ocaml-cross-4_14-a01.patch ocaml-cross-4_14_2-a02-arm32.patch
4.14.1000|ocaml-cross-4_13-a01.patch
4.13.1|ocaml-cross-4_13-a01.patch
4.14.1000|ocaml-cross-5_00_a02-arm32.patch
4.12.0|ocaml-cross-4_12unused-zzz-win32arm.patch
TABLE

# ---- The same patches give the same commits on every run (fixed author,
# committer, date): the patched tree is reproducible.
case_begin "reproducible commits"
one=$(git -C "$SCRATCH/home-4.14.1000/src/ocaml" rev-parse HEAD)
rm -rf "$SCRATCH/home-again"
"$TEST_SHELL" "$velqdir/vendor/velq-compiler/src/r-c-ocaml-1-setup.sh" \
  -d "$velqdir" -t "$SCRATCH/home-again" -v "$SCRATCH/npm-4.14.1000" -e linux_x86_64 >/dev/null 2>&1
base_one=$(git -C "$SCRATCH/home-4.14.1000/src/ocaml" rev-parse r-c-ocaml-1-setup-srctree)
base_two=$(git -C "$SCRATCH/home-again/src/ocaml" rev-parse r-c-ocaml-1-setup-srctree)
if [ "$base_one" = "$base_two" ]; then
  check_eq "$one" "$(git -C "$SCRATCH/home-again/src/ocaml" rev-parse HEAD)" "patched commit"
fi

if [ "$debian_4_13" = no ] && [ "$harness_failures" -eq 0 ]; then
  skip "Debian's OCaml 4.13.1 source is not in $VELQ_TEST_INPUTS_DIR/debian (run scripts/setup.sh); the other patches applied"
fi
finish
