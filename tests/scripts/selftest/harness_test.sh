#!/usr/bin/env bash
# The harness itself: isolation of the per-test directories, and the stand-in
# binding and the hiding of programs inside a private mount namespace.
# velq-test-shells: dash bash
. "$VELQ_SOURCE_DIR/tests/scripts/lib/harness.sh"
require_private_mounts "$@"

case_begin isolation
check_eq "$SCRATCH/home" "$(in_shell 'printf %s "$HOME"')" HOME
check_eq "$SCRATCH/tmp" "$(in_shell 'printf %s "$TMPDIR"')" TMPDIR

case_begin bind-over-missing-path
printf '#!/bin/sh\necho stand-in\n' >"$SCRATCH/cygpath"
chmod +x "$SCRATCH/cygpath"
bind_over /usr/bin/cygpath "$SCRATCH/cygpath"
check_eq stand-in "$(in_shell '/usr/bin/cygpath')" "stand-in answer"
check_eq yes "$(in_shell 'test -x /usr/bin/sh && echo yes')" "the rest of /usr/bin stays visible"

case_begin hide-programs
mkdir -p "$SCRATCH/probe-bin"
printf '#!/bin/sh\necho probe\n' >"$SCRATCH/probe-bin/velq-probe"
chmod +x "$SCRATCH/probe-bin/velq-probe"
cp "$SCRATCH/probe-bin/velq-probe" "$SCRATCH/probe-bin/velq-other"
bind_over /usr/bin/velq-probe "$SCRATCH/probe-bin/velq-probe"
PATH=$SCRATCH/probe-bin:$PATH
hide_programs velq-probe
check_eq none "$(in_shell 'command -v velq-probe || echo none')" "gone from a PATH directory and from /usr/bin"
check_eq probe "$(in_shell velq-other)" "the rest of the PATH directory stays"

finish
