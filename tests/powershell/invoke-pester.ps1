<#
.SYNOPSIS
    Runs one Pester file with detailed output; exits 0 when every test
    passed, 1 otherwise (run by run-pester.sh).
#>
param (
    [Parameter(Mandatory = $true)]
    [string]
    $Path
)

$ErrorActionPreference = "Stop"
Import-Module Pester -MinimumVersion 5.0

$Configuration = New-PesterConfiguration
$Configuration.Run.Path = $Path
$Configuration.Run.PassThru = $true
$Configuration.Output.Verbosity = "Detailed"
$Result = Invoke-Pester -Configuration $Configuration
if ($Result.Result -ne "Passed" -or $Result.PassedCount -eq 0) {
    exit 1
}
exit 0
