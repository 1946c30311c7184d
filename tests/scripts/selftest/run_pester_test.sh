#!/usr/bin/env bash
# tests/powershell/run-pester.sh, the runner of the PowerShell tests: it runs
# a Pester file where the PowerShell of the set-up starts, and skips with the
# reason where that PowerShell (a .NET tool) no longer starts: dotnet gone
# since the set-up, or DOTNET_ROOT naming a directory without .NET.
# velq-test-shells: bash
# velq-test-labels: powershell
# shellcheck disable=SC2154 # pester_status, pester_out and pester_err are set by the harness's run_capture
. "$VELQ_SOURCE_DIR/tests/scripts/lib/harness.sh"
require_private_mounts "$@"

powershell=${VELQ_TEST_INPUTS_DIR:?run the tests through CTest}/powershell
if [ ! -x "$powershell/bin/pwsh" ] || [ ! -d "$powershell/modules/Pester" ]; then
  skip "PowerShell 7 and Pester 5 are not installed in $powershell (scripts/setup.sh installs them)"
fi
# Where that PowerShell does not start (dotnet gone since the set-up), the
# runner skips every Pester file, and none of the cases below can be seen.
if ! "$powershell/bin/pwsh" -NoProfile -NonInteractive -Command 'exit 0' >/dev/null 2>&1 </dev/null; then
  skip "PowerShell 7 in $powershell does not start here"
fi

tests_file=$SCRATCH/Probe.Tests.ps1
printf 'Describe "probe" { It "runs" { 1 | Should -Be 1 } }\n' >"$tests_file"
mkdir -p "$SCRATCH/no dotnet"

# run_pester [NAME=VALUE...]: run-pester.sh on the probe file with these
# variables set; it extracts no scripts tree (the file needs none).
run_pester() {
  run_capture pester env VELQ_EXTRACT_SCRIPTS=true "$@" \
    bash "$VELQ_SOURCE_DIR/tests/powershell/run-pester.sh" "$tests_file"
}

case_begin "pwsh starts"
run_pester
check_eq 0 "$pester_status" "exit status ($pester_out $pester_err)"

# Each: a case name, a variable to set (or "dotnet-hidden"), and a text the
# reason holds (what pwsh said).
while IFS='|' read -r name setting said; do
  case_begin "$name"
  if [ "$setting" = dotnet-hidden ]; then
    hide_programs dotnet
    run_pester
  else
    run_pester "$setting"
  fi
  check_eq 77 "$pester_status" "exit status ($pester_err)"
  check_contains "$pester_out" "SKIP: PowerShell 7 in $powershell does not start (exit status " "reason"
  check_contains "$pester_out" "$said" "what pwsh said"
done <<TABLE
DOTNET_ROOT names a directory without .NET|DOTNET_ROOT=$SCRATCH/no dotnet|You must install .NET
dotnet gone from PATH|dotnet-hidden|'dotnet'
TABLE

finish
