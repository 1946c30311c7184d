#!/usr/bin/env bash
# create-opam-switch.sh against Debian's opam, with Debian's OCaml as the
# system compiler and local repositories: a project switch and what opam
# then knows of it, its settings in effect, a second run, a switch without
# its compiler, a developer's pins, hooks, and the upgrade to a new root
# version.
# velq-test-shells: dash bash
# velq-test-labels: opam-real
# velq-test-timeout: 1500
# shellcheck disable=SC2154 # r_status, r_out and r_err are set by the harness's run_capture
. "$VELQ_SOURCE_DIR/tests/scripts/lib/harness.sh"
. "$VELQ_SOURCE_DIR/tests/scripts/opam/lib/opam-test.sh"
require_real_opam
make_repositories 2.1.1 2.1.2
CENTRAL="git+file://$REPOS/default#main"
R=$SCRATCH/root
P=$SCRATCH/project
mkdir -p "$P"
install_withvelq

run_capture r "$TEST_SHELL" "$INIT_OPAM_ROOT" -p "$ABI" -r "$R" -o "$REAL_OPAM" -c "$CENTRAL" \
    -e "git+file://$REPOS/ombrix#2.1.1"
[ "$r_status" = 0 ] || { echo "the root could not be made: $r_err" >&2; exit 1; }

# opam OPTION...: Debian's opam on the test's root, nothing of the
# environment in the way.
real_opam() { OPAMROOT='' OPAMSWITCH='' "$REAL_OPAM" "$@" --root "$R" 2>/dev/null; }
switch_state() { cat "$P/_opam/.opam-switch/switch-state"; }
pinned_lines() { switch_state | awk '$1 == "pinned:" { on = 1 } on && /^  "/ { n++ } END { print n + 0 }'; }
markers() { (cd "$P/_opam/.velq/opam-cache" && ls | sed 's/\.[0-9a-f]\{10\}\(\.once\)\{0,1\}$/.KEY\1/'); }
# The switch's environment as "opam exec" and "opam env" give it.
switch_environment() {
    OPAMROOT='' OPAMSWITCH='' "$REAL_OPAM" exec --root "$R" --switch "$1" -- \
        sh -c 'printf "PATH=%s\nPKG_CONFIG_PATH=%s\n" "$PATH" "${PKG_CONFIG_PATH-}"' 2>/dev/null
    OPAMROOT='' OPAMSWITCH='' "$REAL_OPAM" env --root "$R" --switch "$1" 2>/dev/null
}
# drop_compiler_package: what an interrupted first creation can leave (opam
# told to keep the half made switch): the project switch's state without
# the compiler package, the invariant naming it. Made with opam itself.
drop_compiler_package() {
    real_opam switch set-invariant --switch "$P" --packages=conf-withvelq >/dev/null
    real_opam remove --yes --switch "$P" ocaml-system >/dev/null
    real_opam switch set-invariant --switch "$P" --no-action "--packages=ocaml-system.$OCAML_VERSION,conf-withvelq" >/dev/null
    case $(switch_state) in *'"ocaml-system.'*) harness_fail "the compiler package is still installed" ;; esac
}
# stale_index: what two runs at once can leave in the root: opam's index of
# the repositories' packages (repo/state-*.cache) written while the central
# repository's files were away, so that its packages stay unknown once the
# files are back, until the repositories are updated.
stale_index() {
    local kept=$SCRATCH/central-repository-files form
    rm -f "$R"/repo/state-*.cache
    for form in default default.tar.gz; do
        if [ -e "$R/repo/$form" ]; then mv "$R/repo/$form" "$kept"; break; fi
    done
    real_opam update ombrix-2.1.1 >/dev/null
    mv "$kept" "$R/repo/$form"
    if grep -q ocaml-system "$R"/repo/state-*.cache; then harness_fail "the index still has the central packages"; fi
}
# The opam subcommands a run issued, from the runner lines it logged.
subcommands() {
    printf '%s\n' "$1" | sed -n 's/.*platform-opam-exec\.sh .* -- \([a-z-]*\)\( [a-z-]*\)\{0,1\}.*/\1\2/p'
}

switch_args=(-p "$ABI" -t "$P" -o "$REAL_OPAM" -r "$R" -m conf-withvelq -v "$OCAML_HOME" -y
    -e "PKG_CONFIG_PATH=/opt/pkgconfig" -c "/opt/extra/bin")

case_begin "a project switch"
run_capture r "$TEST_SHELL" "$CREATE_OPAM_SWITCH" "${switch_args[@]}"
check_eq 0 "$r_status" "status ($r_err)"
check_contains "$(real_opam switch list)" "$P" "opam lists the switch"
config=$(cat "$P/_opam/.opam-switch/switch-config")
check_contains "$config" "invariant: [
  \"ocaml-system\" {= \"$OCAML_VERSION\"}
  \"conf-withvelq\"
]" "the invariant"
check_contains "$config" "repositories: [\"ombrix-2.1.1\" \"default\"]" "the distribution repository first"
check_eq "$ABI" "$(real_opam var velq-abi --switch "$P")" "the ABI variable"
setenv=$(real_opam option setenv --switch "$P")
check_contains "$setenv" 'PKG_CONFIG_PATH = "/opt/pkgconfig"' "an environment setting"
check_contains "$setenv" "PATH += \"/opt/extra/bin:$OCAML_HOME/bin\"" "the PATH setting"
for option in wrap-build-commands wrap-install-commands wrap-remove-commands; do
    check_eq "\"$WITHVELQ_HOME/bin/with-velq\"" "$(real_opam option "$option" --switch "$P")" "$option"
done
check_eq 175 "$(pinned_lines)" "the distribution's pins"
check_contains "$(switch_state)" 'pinned: [
  "astring.0.8.5"
  "base.v0.16.1"' "the first pins in their order"
check_contains "$(switch_state)" '  "zed.3.2.3"
]' "the last pin"
check_eq "do_setenv_option-PATH-2.1.1.KEY.once
do_setenv_option-PKG_CONFIG_PATH-2.1.1.KEY.once
do_var-velq-abi-2.1.1.KEY.once
pins-set.2.1.1
post-install-commands.2.1.1.KEY
pre-build-commands.2.1.1.KEY
pre-remove-commands.2.1.1.KEY
switch-complete.2.1.1
wrap-commands.2.1.1" "$(markers)" "the markers"
check_eq "The OCaml toplevel, version $OCAML_VERSION" \
    "$(OPAMROOT='' OPAMSWITCH='' "$REAL_OPAM" exec --root "$R" --switch "$P" -- ocaml -version 2>/dev/null)" \
    "OCaml through the switch"
# opam serves both from the environment it wrote for the switch, which it
# does not write again on "option setenv".
environment=$(switch_environment "$P")
check_contains "$environment" "PKG_CONFIG_PATH=/opt/pkgconfig" "opam exec: the setting"
check_contains "$environment" "PATH=$P/_opam/bin:/opt/extra/bin:$OCAML_HOME/bin:" "opam exec: the PATH setting"
check_contains "$environment" "PKG_CONFIG_PATH='/opt/pkgconfig'; export PKG_CONFIG_PATH;" "opam env: the setting"
check_contains "$environment" "PATH='$P/_opam/bin:/opt/extra/bin:$OCAML_HOME/bin:" "opam env: the PATH setting"

case_begin "the same run again changes nothing"
state_before=$(switch_state)
config_before=$config
run_capture r "$TEST_SHELL" "$CREATE_OPAM_SWITCH" "${switch_args[@]}"
check_eq 0 "$r_status" "status ($r_err)"
check_eq "repository list
switch set-invariant" "$(subcommands "$r_err")" "only the checks ran"
check_eq "$state_before" "$(switch_state)" "the switch state"
check_eq "$config_before" "$(cat "$P/_opam/.opam-switch/switch-config")" "the switch configuration"

case_begin "a switch without a package of its invariant"
drop_compiler_package
run_capture r "$TEST_SHELL" "$CREATE_OPAM_SWITCH" "${switch_args[@]}"
check_eq 0 "$r_status" "status ($r_err)"
check_contains "$(switch_state)" "\"ocaml-system.$OCAML_VERSION\"" "the compiler package installed"
check_contains "$(subcommands "$r_err")" "upgrade --fixup" "by opam's repair of the switch"
check_eq "conf-withvelq
ocaml-system" "$(real_opam list --roots --short --switch "$P")" "every package of the invariant a root"
check_eq "The OCaml toplevel, version $OCAML_VERSION" \
    "$(OPAMROOT='' OPAMSWITCH='' "$REAL_OPAM" exec --root "$R" --switch "$P" -- ocaml -version 2>/dev/null)" \
    "OCaml through the switch"
run_capture r "$TEST_SHELL" "$CREATE_OPAM_SWITCH" "${switch_args[@]}"
check_eq "repository list
switch set-invariant" "$(subcommands "$r_err")" "the run after only checks"

case_begin "a root whose index lacks the central repository's packages"
# A new switch (with -w, as the playground is made), and a switch whose
# repair needs a package of the central repository: each updates the
# repositories once and tries again.
for what in "a new switch" "a switch without a package of its invariant"; do
    case_begin "a root whose index lacks the central repository's packages: $what"
    if [ "$what" = "a new switch" ]; then
        switch=fresh
        args=(-p "$ABI" -n "$switch" -w -o "$REAL_OPAM" -r "$R" -m conf-withvelq -v "$OCAML_HOME" -y)
    else
        switch=$P
        args=("${switch_args[@]}")
        drop_compiler_package
    fi
    stale_index
    run_capture r "$TEST_SHELL" "$CREATE_OPAM_SWITCH" "${args[@]}"
    check_eq 0 "$r_status" "status ($r_err)"
    check_contains "$r_err" "its repositories are updated (opam's index of their packages may be stale) and it is tried again" "the message"
    check_contains "$(subcommands "$r_err")" "update --repositories" "the update"
    check_eq "The OCaml toplevel, version $OCAML_VERSION" \
        "$(OPAMROOT='' OPAMSWITCH='' "$REAL_OPAM" exec --root "$R" --switch "$switch" -- ocaml -version 2>/dev/null)" \
        "OCaml through the switch"
    check_eq "conf-withvelq
ocaml-system" "$(real_opam list --roots --short --switch "$switch")" "every package of the invariant a root"
done

case_begin "a developer's pins survive while the pins are set"
{
    switch_state | awk '$1 == "pinned:" { exit } { print }'
    printf 'pinned: [\n  "mine.1.0"\n  "other.2.0"\n]\n'
} >"$SCRATCH/state.new"
cp "$SCRATCH/state.new" "$P/_opam/.opam-switch/switch-state"
run_capture r "$TEST_SHELL" "$CREATE_OPAM_SWITCH" "${switch_args[@]}"
check_eq 0 "$r_status" "status ($r_err)"
check_contains "$(switch_state)" 'pinned: [
  "mine.1.0"
  "other.2.0"
]' "the developer's pins"
check_eq 2 "$(pinned_lines)" "nothing else pinned"

case_begin "hooks run once; a failing one leaves no marker"
printf 'echo "ran in $OPAM_SWITCH_PREFIX" >>"%s"\n' "$SCRATCH/hook.log" >"$SCRATCH/hook.sh"
printf 'echo failing >&2\nexit 3\n' >"$SCRATCH/failing-hook.sh"
for round in 1 2; do
    case_begin "hooks, round $round"
    run_capture r "$TEST_SHELL" "$CREATE_OPAM_SWITCH" "${switch_args[@]}" -i "$SCRATCH/hook.sh"
    check_eq 0 "$r_status" "status ($r_err)"
    check_eq "ran in $P/_opam" "$(cat "$SCRATCH/hook.log")" "the hook ran once, in the switch"
done
check_contains "$(cat "$LOG")" "with-velq [$(command -v env)] [OPAMEXE=$REAL_OPAM] [OPAMCONFIRMLEVEL=unsafe-yes]" "through with-velq"
run_capture r "$TEST_SHELL" "$CREATE_OPAM_SWITCH" "${switch_args[@]}" -i "$SCRATCH/failing-hook.sh"
check_eq 3 "$r_status" "status of a failing hook"
check_contains "$r_out" "FATAL: Command failed with exit code 3" "the failure"
check_eq 1 "$(find "$P/_opam/.velq/opam-cache" -maxdepth 1 -name 'do_hook-*' | wc -l)" "only the first hook's marker"

case_begin "the caller's PATH setting beside the switch's own"
Q=$SCRATCH/project-path
mkdir -p "$Q"
path_args=(-p "$ABI" -t "$Q" -o "$REAL_OPAM" -r "$R" -m conf-withvelq -v "$OCAML_HOME" -y -e "PATH+=/user/extra")
# extra directory | the switch's own PATH setting | the one it replaces
while IFS='|' read -r extra own replaced; do
    case_begin "the caller's PATH setting beside the switch's own: -c $extra"
    run_capture r "$TEST_SHELL" "$CREATE_OPAM_SWITCH" "${path_args[@]}" -c "$extra"
    check_eq 0 "$r_status" "status ($r_err)"
    setenv=$(real_opam option setenv --switch "$Q")
    check_contains "$setenv" 'PATH += "/user/extra"' "the caller's setting"
    check_contains "$setenv" "PATH += \"$own\"" "the switch's own"
    environment=$(switch_environment "$Q")
    check_contains "$environment" "/user/extra:" "the caller's setting in effect"
    check_contains "$environment" "$own:" "the switch's own in effect"
    if [ -n "$replaced" ]; then
        case $setenv in *"\"$replaced\""*) harness_fail "the switch's earlier setting stayed: $setenv" ;; esac
    fi
done <<TABLE
/opt/one/bin|/opt/one/bin:$OCAML_HOME/bin|
/opt/two/bin|/opt/two/bin:$OCAML_HOME/bin|/opt/one/bin:$OCAML_HOME/bin
TABLE

case_begin "a new root version"
V2=$SCRATCH/velq-2.1.2
make_velqdir "$V2" 2.1.2
run_capture r "$TEST_SHELL" "$V2/vendor/pkgrt/src/unix/private/init-opam-root.sh" -p "$ABI" -r "$R" \
    -o "$REAL_OPAM" -c "$CENTRAL" -e "git+file://$REPOS/ombrix#2.1.2"
check_eq 0 "$r_status" "status of the root's update ($r_err)"
run_capture r "$TEST_SHELL" "$V2/vendor/pkgrt/src/unix/create-opam-switch.sh" "${switch_args[@]}"
check_eq 0 "$r_status" "status ($r_err)"
check_contains "$(cat "$P/_opam/.opam-switch/switch-config")" 'repositories: ["ombrix-2.1.2" "default"]' \
    "the new distribution repository selected"
ran=$(subcommands "$r_err")
for step in "repository set-repos" "update" "var velq-abi" "option wrap-build-commands" "option pre-build-commands"; do
    check_contains "$ran" "$step" "the keyed step $step again"
done
check_eq 175 "$(pinned_lines)" "the pins reset"
for marker in pins-set.2.1.2 wrap-commands.2.1.2; do
    [ -e "$P/_opam/.velq/opam-cache/$marker" ] || harness_fail "no marker $marker"
done

case_begin "nothing else touched"
check_eq "" "$(ls -A "$HOME")" "the home directory"
check_eq "" "$(ls -A "$TMPDIR")" "the temporary directory"

finish
