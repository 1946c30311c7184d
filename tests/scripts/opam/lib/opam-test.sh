# Shared by the opam script drivers, sourced after the harness. Gives:
#   make_velqdir DIR VERSION   an extracted scripts directory (the scripts
#                              tree and a .velqroot of that root version)
#   OPAM_EXEC, WITHIN_DEV, INIT_OPAM_ROOT, CREATE_OPAM_SWITCH
#                              the scripts in $VELQ (a 2.1.1 directory)
#   STAND_IN_OPAM              the recording opam of the stand-ins, with
#                              its log ($LOG) and control directory ($CONTROL)
#   install_withvelq           the with-velq stand-in where the scripts look
#   logged PREFIX              the log lines that begin with PREFIX
#   calls, check_refusals      what ran; a table of refused command lines
#   make_repositories          the local repositories of the real opam
#                              tests in $REPOS (built once per driver)
#   REAL_OPAM                  Debian's opam, or empty
#   ABI                        the build machine's ABI name

make_velqdir() {
    mkdir -p "$1"
    cp -R "$SCRIPTS_TREE/." "$1/"
    printf 'velq_root_version=%s' "$2" >"$1/.velqroot"
}

VELQ=$SCRATCH/velq
make_velqdir "$VELQ" 2.1.1
OPAM_EXEC=$VELQ/vendor/pkgrt/src/unix/private/platform-opam-exec.sh
WITHIN_DEV=$VELQ/vendor/librt/unix/_within_dev.sh
INIT_OPAM_ROOT=$VELQ/vendor/pkgrt/src/unix/private/init-opam-root.sh
CREATE_OPAM_SWITCH=$VELQ/vendor/pkgrt/src/unix/create-opam-switch.sh

case "$(uname -m)" in
    x86_64) ABI=linux_x86_64 ;;
    aarch64) ABI=linux_arm64 ;;
    *) ABI=linux_x86 ;;
esac

LOG=$SCRATCH/stand-ins.log
CONTROL=$SCRATCH/control
mkdir -p "$CONTROL"
export VELQ_STAND_IN_LOG=$LOG OPAM_STAND_IN_CONTROL=$CONTROL
STAND_IN_OPAM=$STAND_INS/opam

# The recording sleep comes first on PATH: the retries do not wait.
mkdir -p "$SCRATCH/bin"
cp "$STAND_INS/sleep" "$SCRATCH/bin/sleep"
export PATH="$SCRATCH/bin:$PATH"

# logged PREFIX: the lines of the stand-ins' log that begin with PREFIX.
logged() {
    [ -f "$LOG" ] || return 0
    local line
    while IFS= read -r line; do
        case $line in "$1"*) printf '%s\n' "$line" ;; esac
    done <"$LOG"
}

# calls: what the stand-ins recorded, in order, without the environment
# statements the runner evaluates before each opam command.
calls() { [ ! -f "$LOG" ] || grep -v -F '[env] [--quiet]' "$LOG" || true; }

# check_refusals SCRIPT "ARGUMENTS|STATUS|TEXT"...: runs the script with each
# entry's arguments (split at spaces); it ends with STATUS, TEXT is on its
# standard error, and no opam command ran.
check_refusals() {
    local script=$1 entry words status text
    shift
    for entry in "$@"; do
        IFS='|' read -r words status text <<<"$entry"
        case_begin "refused: $words"
        rm -f "$LOG"
        # shellcheck disable=SC2086 # the words of the entry
        run_capture r "$TEST_SHELL" "$script" $words
        check_eq "$status" "$r_status" "status"
        check_contains "$r_err" "$text" "message"
        check_eq "" "$(calls | grep '^opam')" "no opam command"
    done
}

# The with-velq of the installation home that the shell library finds.
WITHVELQ_HOME=$LOCALAPPDATA/Programs/VelQNative
install_withvelq() {
    mkdir -p "$WITHVELQ_HOME/bin"
    rm -f "$WITHVELQ_HOME/bin/with-velq"
    cp "$STAND_INS/with-velq" "$WITHVELQ_HOME/bin/with-velq"
}

REAL_OPAM=$(command -v opam || true)
OCAML_HOME=
OCAML_VERSION=
if command -v ocamlc >/dev/null 2>&1; then
    OCAML_HOME=$(dirname "$(dirname "$(command -v ocamlc)")")
    OCAML_VERSION=$(ocamlc -version)
fi
REPOS=$SCRATCH/repos
make_repositories() {
    [ -d "$REPOS" ] || sh "$VELQ_SOURCE_DIR/tests/scripts/opam/make-opam-repositories.sh" \
        "$REPOS" "$OCAML_VERSION" "$@"
}
require_real_opam() {
    if [ -z "$REAL_OPAM" ]; then skip "Debian's opam is not installed (scripts/setup.sh installs it)"; fi
    if [ -z "$OCAML_HOME" ]; then skip "Debian's OCaml is not installed (scripts/setup.sh installs it)"; fi
}
