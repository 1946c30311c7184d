<#
.SYNOPSIS
    Finds a Visual Studio installation that VelQ can compile with and records
    it in the per-user parent home of VelQ.

.DESCRIPTION
    The record is six files that the rest of VelQ reads instead of searching
    again:
        vsstudio.dir.txt              the installation directory
        vsstudio.vcvars_ver.txt       the compiler tools version (-vcvars_ver=)
        vsstudio.winsdk.txt           the Windows SDK version (-winsdk=)
        vsstudio.msvs_preference.txt  the MSVS preference (VS<major>.<minor>)
        vsstudio.cmake_generator.txt  the CMake generator name
        vsstudio.json                 every compatible installation, newest first
    Each file is UTF-8 without a byte-order mark and without a line end, and
    is written whole: a reader sees the old content or the new one. The
    record counts only while vsstudio.dir.txt is in place: a run removes it
    before it writes the other files and writes it after them, so a run that
    stops partway leaves no record that counts, never the new directory
    beside the earlier installation's SDK, tools version and generator.

.PARAMETER VelqPath
    The directory of the VelQ scripts, the one holding .velqroot. Defaults to
    the directory of this script.

.PARAMETER AuditOnly
    Find and report the installation, but write nothing.

.EXAMPLE
    PS> .\cache-vsstudio.ps1 -VelqPath C:\Temp\velq\scripts -AuditOnly
#>

[CmdletBinding()]
param (
    [Parameter()]
    [string]
    $VelqPath,

    [switch]
    $AuditOnly
)

$ErrorActionPreference = "Stop"
$InformationPreference = "Continue"

if (-not $VelqPath) {
    $VelqPath = $PSScriptRoot
}
if (-not (Test-Path -LiteralPath (Join-Path $VelqPath ".velqroot") -PathType Leaf)) {
    throw "Could not locate the VelQ scripts. Thought VelqPath was $VelqPath"
}

$WindowsModulesPath = Join-Path (Join-Path (Join-Path (Join-Path $VelqPath "vendor") "pkgrt") "src") "windows"
$env:PSModulePath = $WindowsModulesPath + [System.IO.Path]::PathSeparator + $env:PSModulePath
# From its file, whose path is taken literally: a scripts directory whose
# path holds "[" or "]" is no wildcard pattern.
Import-Module -Name ([WildcardPattern]::Escape((Join-Path (Join-Path $WindowsModulesPath "Machine") "Machine.psm1")))

# The parent home, created when it is missing.
if (-not (Test-Path -LiteralPath $VelqParentHomePath -PathType Container)) {
    New-Item -Path $VelqParentHomePath -ItemType Directory | Out-Null
}

$TempRoot = [System.IO.Path]::GetTempPath()
if ($env:TEMP) {
    $TempRoot = $env:TEMP
}
Import-VSSetup -TempPath (Join-Path $TempRoot "vssetup")

$CompatibleVisualStudios = @(Get-CompatibleVisualStudios -ErrorIfNotFound)

# The newest installation whose record can be computed; one that cannot (no
# Windows SDK of the list, no known tools version or CMake generator) is
# passed over for an older one, and the reason kept.
$VisualStudio = $null
$PassedOver = @()
foreach ($Candidate in $CompatibleVisualStudios) {
    try {
        $Properties = Get-VisualStudioProperties -VisualStudioInstallation $Candidate
        $VisualStudio = $Candidate
        break
    }
    catch {
        $PassedOver += "$($Candidate.InstallationPath) (Visual Studio $($Candidate.InstallationVersion)): $($_.Exception.Message)"
    }
}
if ($null -eq $VisualStudio) {
    throw ("None of the compatible Visual Studio installations can be used. Each was passed over, newest first:" +
        [Environment]::NewLine + (($PassedOver | ForEach-Object { "- $_" }) -join [Environment]::NewLine))
}

Write-Information "Configuring VelQ to use the compatible Visual Studio found at: $($VisualStudio.InstallationPath)"

# Writes a record file whole: a temporary file beside it, renamed over it.
function Write-RecordFile {
    param (
        [Parameter(Mandatory = $true)]
        [string]
        $Name,

        [Parameter(Mandatory = $true)]
        [AllowEmptyString()]
        [string]
        $Content
    )

    $Path = Join-Path $VelqParentHomePath $Name
    $TempPath = "$Path.$([guid]::NewGuid().ToString('N')).tmp"
    try {
        [System.IO.File]::WriteAllText($TempPath, $Content, (New-Object System.Text.UTF8Encoding -ArgumentList $false))
        if (Test-Path -LiteralPath $Path -PathType Leaf) {
            [System.IO.File]::Replace($TempPath, $Path, [NullString]::Value)
        }
        else {
            [System.IO.File]::Move($TempPath, $Path)
        }
    }
    finally {
        if (Test-Path -LiteralPath $TempPath) {
            Remove-Item -LiteralPath $TempPath -Force
        }
    }
}

if (-not $AuditOnly) {
    # The system initialisation takes the record as valid, and never runs
    # this script again, once vsstudio.dir.txt names an installation; the
    # other files are trusted to go with it. So that file goes first and
    # comes back last: a run stopped anywhere between leaves no record that
    # counts, and the next initialisation searches again. File.Delete passes
    # over a missing file and throws when one stays, which ends the run with
    # the earlier record whole.
    [System.IO.File]::Delete((Join-Path $VelqParentHomePath "vsstudio.dir.txt"))
    Write-RecordFile -Name "vsstudio.vcvars_ver.txt" -Content $Properties.VcVarsVer
    Write-RecordFile -Name "vsstudio.winsdk.txt" -Content $Properties.WinSdkVer
    Write-RecordFile -Name "vsstudio.msvs_preference.txt" -Content $Properties.MsvsPreference
    Write-RecordFile -Name "vsstudio.cmake_generator.txt" -Content $Properties.CMakeGenerator
    Write-RecordFile -Name "vsstudio.json" -Content (ConvertTo-Json -InputObject $CompatibleVisualStudios -Depth 5)
    Write-RecordFile -Name "vsstudio.dir.txt" -Content $Properties.InstallPath
}
