#!/usr/bin/env bash
# run-pester.sh FILE.Tests.ps1: runs one Pester file under the PowerShell 7
# and Pester 5 that scripts/setup.sh installs into the test inputs directory
# (skipping with the set-up's reason where they are missing), on a scripts
# tree extracted by the programs' own extraction into a scratch directory.
# The Pester file reads:
#   VELQ_TEST_SCRIPTS   the extracted scripts tree (a path holding spaces)
#   VELQ_TEST_STAND_INS the stand-in modules (tests/powershell/stand-ins)
#   VELQ_TEST_SCRATCH   a fresh directory, removed afterwards; HOME, XDG_*,
#                       LOCALAPPDATA and TMPDIR point into it
# and finds pwsh first on PATH. A pwsh that does not start (the .NET tool
# that the set-up installed, once dotnet is gone) skips with its reason.
. "$VELQ_SOURCE_DIR/tests/scripts/lib/harness.sh"

tests_file=${1:?usage: run-pester.sh FILE.Tests.ps1}
inputs=${VELQ_TEST_INPUTS_DIR:?run the tests through CTest}
powershell=$inputs/powershell
if [ ! -x "$powershell/bin/pwsh" ] || [ ! -d "$powershell/modules/Pester" ]; then
  if [ -s "$inputs/powershell.missing" ]; then
    skip "$(cat "$inputs/powershell.missing")"
  fi
  skip "PowerShell 7 and Pester 5 are not installed in $powershell (scripts/setup.sh installs them)"
fi

# Extracted into a directory whose name needs quoting, as a user's
# temporary directory may.
scripts="$SCRATCH/velq scripts (x86)"

export PATH="$powershell/bin:$PATH" PSModulePath="$powershell/modules"
export VELQ_TEST_SCRIPTS=$scripts VELQ_TEST_SCRATCH=$SCRATCH
export VELQ_TEST_STAND_INS=$VELQ_SOURCE_DIR/tests/powershell/stand-ins
# Plain output, nothing sent anywhere, and the loopback server reached
# directly.
export NO_COLOR=1 TERM=dumb POWERSHELL_TELEMETRY_OPTOUT=1 POWERSHELL_UPDATECHECK=Off \
  DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY VELQ_TEST_VS_INSTANCES

probe_status=0
probe_output=$(pwsh -NoProfile -NonInteractive -Command 'exit 0' 2>&1 </dev/null) || probe_status=$?
if [ "$probe_status" -ne 0 ]; then
  skip "PowerShell 7 in $powershell does not start (exit status $probe_status): $(printf '%s\n' "$probe_output" | head -n 1)"
fi

if ! "${VELQ_EXTRACT_SCRIPTS:?run the tests through CTest}" "$scripts"; then
  echo "run-pester.sh: the scripts tree could not be extracted" >&2
  exit 1
fi

status=0
pwsh -NoProfile -NonInteractive -File "$VELQ_SOURCE_DIR/tests/powershell/invoke-pester.ps1" \
  "$tests_file" || status=$?
exit "$status"
