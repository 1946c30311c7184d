<#
.SYNOPSIS
    What a Visual Studio installation must have for VelQ to compile with it,
    and the lookup of the compatible installations of this machine through
    Microsoft's VSSetup module.

.NOTES
    The deployment id of the requirements below is
        winsdk11-3F142639FC10F6D8;winsdk10-D08A913EE801CC44;vsvermin-14.0.25420.10;vssetup-2.2.14-87a8a69eef;vscomp-E3B0C44298FC1C14
    and its hash 16FC64DCCEB13929 names the directory that receives the
    VSSetup module: <parent home>\PowerShell\16FC64DCCEB13929\Modules.
    Changing a requirement changes both, so that a different VSSetup never
    lands over an earlier one.
#>

# A module does not see the preferences of the script that imports it.
$ErrorActionPreference = "Stop"
$InformationPreference = "Continue"

# Imports a module from its file, whose path is taken literally: a path
# holding "[" or "]" is no wildcard pattern, and no module of the same name
# elsewhere on the module path is taken instead.
function Import-ModuleFile {
    param (
        [Parameter(Mandatory = $true)]
        [string]
        $Path
    )

    Import-Module -Name ([WildcardPattern]::Escape($Path))
}

Import-ModuleFile -Path ([System.IO.Path]::Combine([System.IO.Path]::GetDirectoryName($PSScriptRoot),
        "DeploymentHash", "DeploymentHash.psm1"))

# ---------------------------------------------------------------------------
# Requirements

# Windows SDKs, highest priority first.
$Windows10SdkTriples = @("10.0.18362", "10.0.19041")
$Windows11SdkTriples = @("10.0.22621.0")
$Windows10SdkComponents = @($Windows10SdkTriples | ForEach-Object {
        "Microsoft.VisualStudio.Component.Windows10SDK.$($_.Split('.')[2])"
    })
$Windows11SdkComponents = @($Windows11SdkTriples | ForEach-Object {
        "Microsoft.VisualStudio.Component.Windows11SDK.$($_.Split('.')[2])"
    })
$WindowsSdkComponents = @($Windows10SdkComponents + $Windows11SdkComponents)

$VsVerMin = "14.0.25420.10"
$VsDescribeVerMin = "Visual Studio 2015 Update 3 or later"

$VsSetupVer = "2.2.14-87a8a69eef"

# Compiler tools versions (-vcvars_ver), highest priority first.
$VcVarsVerCandidates = @("14.26", "14.25", "14.29", "14.38")
$VcVarsCompatibleComponents = @($VcVarsVerCandidates | ForEach-Object {
        "Microsoft.VisualStudio.Component.VC.$_.x86.x64"
    })

$VcToolsComponent = "Microsoft.VisualStudio.Component.VC.Tools.x86.x64"
# What a Build Tools installation adds besides the required component.
$VsAddComponents = @($Windows10SdkComponents[0], $VcVarsCompatibleComponents[0])

$VsBuildToolsMajorVer = "16"

# The product languages that the Visual Studio installer accepts.
$VsProductLangs = @(
    "Cs-cz", "De-de", "En-us", "Es-es", "Fr-fr", "It-it", "Ja-jp",
    "Ko-kr", "Pl-pl", "Pt-br", "Ru-ru", "Tr-tr", "Zh-cn", "Zh-tw"
)

# Visual Studio (major.minor) to the compiler tools version it brings.
$VsVerToVcVarsVer = @{
    "16.5"  = "14.25"
    "16.6"  = "14.26"
    "16.11" = "14.29"
    "17.8"  = "14.38"
}

# Visual Studio (major.minor) whose compiler tools were never verified.
$VsVerToUnverifiedVcVarsVer = @{
    "16.4" = "14.24"
    "16.7" = "14.27"
    "16.8" = "14.28"
    "16.9" = "14.28"
    "17.0" = "14.3"
    "17.2" = "14.3"
    "17.3" = "14.3"
}

# Visual Studio major version to the year in its CMake generator name.
$VsMajorToYear = @{
    8  = 2005
    9  = 2008
    10 = 2010
    11 = 2012
    12 = 2013
    14 = 2015
    15 = 2017
    16 = 2019
    17 = 2022
}

# ---------------------------------------------------------------------------
# Settings: download addresses and the digest that a downloaded VSSetup
# archive must have. The digest is pinned together with $VsSetupVer; an
# archive with any other digest is refused.

$VsBuildToolsInstaller = "https://aka.ms/vs/$VsBuildToolsMajorVer/release/vs_buildtools.exe"
$VsBuildToolsInstallChannel = "https://aka.ms/vs/$VsBuildToolsMajorVer/release/channel"
$VsSetupArchiveUrl = "https://github.com/microsoft/vssetup.powershell/releases/download/$VsSetupVer/VSSetup.zip"
$VsSetupArchiveSha256 = ""
$WingetInstallUrl = "https://learn.microsoft.com/en-us/windows/package-manager/winget/#install-winget"
$WingetSandboxUrl = "https://learn.microsoft.com/en-us/windows/package-manager/winget/#install-winget-on-windows-sandbox"
$VsOlderDownloadsUrl = "https://visualstudio.microsoft.com/vs/older-downloads/"

# ---------------------------------------------------------------------------
# Deployment id and the directory of the downloaded modules

$MachineDeploymentId = "winsdk11-$(Get-Sha256Hex16OfText -Text ($Windows11SdkTriples -join ','))" +
    ";winsdk10-$(Get-Sha256Hex16OfText -Text ($Windows10SdkTriples -join ','))" +
    ";vsvermin-$VsVerMin" +
    ";vssetup-$VsSetupVer" +
    ";vscomp-$(Get-Sha256Hex16OfText -Text '')"
$MachineDeploymentHash = Get-Sha256Hex16OfText -Text $MachineDeploymentId

# The per-user parent home of VelQ.
function Get-VelqParentHomePath {
    if ($env:LOCALAPPDATA) {
        Join-Path (Join-Path $env:LOCALAPPDATA "Programs") "VelQ"
    }
    elseif ($env:XDG_DATA_HOME) {
        Join-Path $env:XDG_DATA_HOME "velq"
    }
    else {
        Join-Path (Join-Path (Join-Path $env:HOME ".local") "share") "velq"
    }
}

$VelqParentHomePath = Get-VelqParentHomePath
$VsSetupModulesPath = Join-Path (Join-Path (Join-Path $VelqParentHomePath "PowerShell") $MachineDeploymentHash) "Modules"
$ModulePathEntries = @($env:PSModulePath -split [System.IO.Path]::PathSeparator)
if ($ModulePathEntries -notcontains $VsSetupModulesPath) {
    $env:PSModulePath = $VsSetupModulesPath + [System.IO.Path]::PathSeparator + $env:PSModulePath
}

# ---------------------------------------------------------------------------
# VSSetup

function Import-VSSetup {
    <#
    .SYNOPSIS
        Imports the VSSetup module of this deployment's module directory,
        downloading it first when it is not there.
    .DESCRIPTION
        The archive is downloaded into a fresh directory of its own below
        TempPath, read once, checked against its pinned SHA-256 digest, and
        the bytes checked are expanded: nothing planted in the temporary
        directory is written through or read instead. It is expanded beside
        the module directory and then moved into place, so that a failed or
        interrupted download never leaves a partial module that a later run
        would import. The module is imported from its file in the module
        directory, whatever other VSSetup the module path lists first.
    #>
    [CmdletBinding()]
    param (
        [Parameter(Mandatory = $true)]
        [string]
        $TempPath
    )

    $VsSetupPath = Join-Path $VsSetupModulesPath "VSSetup"
    if (-not (Test-Path -LiteralPath (Join-Path $VsSetupPath "VSSetup.psm1") -PathType Leaf)) {
        if (-not $VsSetupArchiveSha256) {
            throw ("No SHA-256 digest is pinned for the VSSetup $VsSetupVer archive, so it is not downloaded. " +
                "Install the VSSetup $VsSetupVer module into $VsSetupPath yourself.")
        }
        # The temporary directory is removed afterwards when this call made
        # it and nothing else was put in it.
        $MadeTempPath = -not (Test-Path -LiteralPath $TempPath)
        New-Item -Path $TempPath -ItemType Directory -Force | Out-Null
        # A name no one can guess, made here and nowhere before (New-Item
        # without -Force fails on anything already there).
        $Random = New-Object byte[] 16
        [System.Security.Cryptography.RandomNumberGenerator]::Create().GetBytes($Random)
        $DownloadPath = Join-Path $TempPath ("VSSetup-" + [System.BitConverter]::ToString($Random).Replace("-", ""))
        New-Item -Path $DownloadPath -ItemType Directory | Out-Null
        try {
            $ArchivePath = Join-Path $DownloadPath "VSSetup.zip"
            Write-Information "Downloading VSSetup $VsSetupVer from $VsSetupArchiveUrl"
            # Windows PowerShell 5 does not offer TLS 1.2 unless asked to.
            [Net.ServicePointManager]::SecurityProtocol = [Net.ServicePointManager]::SecurityProtocol -bor [Net.SecurityProtocolType]::Tls12
            Invoke-WebRequest -Uri $VsSetupArchiveUrl -OutFile $ArchivePath -UseBasicParsing
            $Archive = [System.IO.File]::ReadAllBytes($ArchivePath)

            $ActualSha256 = (Get-FileHash -InputStream (New-Object System.IO.MemoryStream -ArgumentList (, $Archive)) -Algorithm SHA256).Hash
            if ($ActualSha256 -ne $VsSetupArchiveSha256) {
                throw ("The VSSetup archive downloaded from $VsSetupArchiveUrl has the SHA-256 digest $ActualSha256, " +
                    "not the pinned $VsSetupArchiveSha256. It was not used.")
            }

            # Expanded beside the module directory (not below it, where a
            # partial module could be found), on the same volume, so that the
            # move into place is a rename.
            New-Item -Path $VsSetupModulesPath -ItemType Directory -Force | Out-Null
            $DeploymentPath = Split-Path -Parent $VsSetupModulesPath
            $StagingPath = Join-Path $DeploymentPath ("VSSetup.partial-" + [guid]::NewGuid().ToString("N"))
            try {
                Expand-ArchiveBytes -Archive $Archive -DestinationPath $StagingPath
                if (-not (Test-Path -LiteralPath (Join-Path $StagingPath "VSSetup.psm1") -PathType Leaf)) {
                    throw "The VSSetup archive downloaded from $VsSetupArchiveUrl holds no VSSetup.psm1."
                }
                if (Test-Path -LiteralPath $VsSetupPath) {
                    Remove-Item -LiteralPath $VsSetupPath -Recurse -Force
                }
                Move-Item -LiteralPath $StagingPath -Destination $VsSetupPath
            }
            finally {
                if (Test-Path -LiteralPath $StagingPath) {
                    Remove-Item -LiteralPath $StagingPath -Recurse -Force
                }
            }
        }
        finally {
            Remove-Item -LiteralPath $DownloadPath -Recurse -Force
            if ($MadeTempPath) {
                try {
                    # Removes the directory only when it is empty.
                    [System.IO.Directory]::Delete($TempPath, $false)
                }
                catch [System.IO.IOException] {
                }
            }
        }
    }
    # The manifest when the module has one, as Import-Module does with a
    # module directory.
    $VsSetupFile = Join-Path $VsSetupPath "VSSetup.psd1"
    if (-not (Test-Path -LiteralPath $VsSetupFile -PathType Leaf)) {
        $VsSetupFile = Join-Path $VsSetupPath "VSSetup.psm1"
    }
    Import-ModuleFile -Path $VsSetupFile
}

# Expands a zip archive held in memory into a new directory.
function Expand-ArchiveBytes {
    param (
        [Parameter(Mandatory = $true)]
        [byte[]]
        $Archive,

        [Parameter(Mandatory = $true)]
        [string]
        $DestinationPath
    )

    Add-Type -AssemblyName "System.IO.Compression", "System.IO.Compression.FileSystem"
    $Stream = New-Object System.IO.MemoryStream -ArgumentList (, $Archive)
    $Zip = New-Object System.IO.Compression.ZipArchive -ArgumentList $Stream, ([System.IO.Compression.ZipArchiveMode]::Read)
    try {
        # Refuses an entry that would land outside the directory.
        [System.IO.Compression.ZipFileExtensions]::ExtractToDirectory($Zip, $DestinationPath)
    }
    finally {
        $Zip.Dispose()
    }
}

# ---------------------------------------------------------------------------
# Components and versions

function Get-VisualStudioComponents {
    <#
    .SYNOPSIS
        The Visual Studio installer arguments that add what VelQ needs, and a
        description of it for people, one lettered line per item.
    #>
    [CmdletBinding()]
    param (
        [switch]
        $VcpkgCompatibility
    )

    $Languages = @()
    $Items = @()
    if ($VcpkgCompatibility) {
        $Languages += "En-us"
        $Items += "English language pack (en-US)"
    }
    $VcVersions = ($VcVarsVerCandidates | ForEach-Object { "v$_" }) -join " or "
    $Items += "MSVC v142 - VS 2019 C++ x64/x86 build tools ($VcVersions)"
    $Items += "MSVC v142 - VS 2019 C++ x64/x86 build tools (Latest)"
    $Items += "Windows 10 SDK ($($Windows10SdkTriples -join ' or '))"

    $InstallerArguments = @()
    foreach ($Language in $Languages) {
        if ($VsProductLangs -notcontains $Language) {
            throw "The Visual Studio installer does not accept the product language $Language"
        }
        $InstallerArguments += @("--addProductLang", $Language)
    }
    foreach ($Component in @($VcToolsComponent) + $VsAddComponents) {
        $InstallerArguments += @("--add", $Component)
    }

    $Lines = @()
    for ($i = 0; $i -lt $Items.Count; $i++) {
        $Lines += "`t$([char]([int][char]'a' + $i))) $($Items[$i])"
    }
    [PSCustomObject]@{
        InstallerArguments = $InstallerArguments
        Description        = $Lines -join [Environment]::NewLine
    }
}

function Get-CompatibleVisualStudioVcVarsVer {
    <#
    .SYNOPSIS
        The compiler tools version of a Visual Studio version (major.minor),
        or nothing when VelQ has none for it.
    #>
    [CmdletBinding()]
    param (
        [Parameter(Mandatory = $true)]
        [string]
        $VsVersion,

        [switch]
        $ThrowIfIncompatible
    )

    if ($VsVerToVcVarsVer.ContainsKey($VsVersion)) {
        return $VsVerToVcVarsVer[$VsVersion]
    }
    if (-not $ThrowIfIncompatible) {
        return
    }
    if ($VsVerToUnverifiedVcVarsVer.ContainsKey($VsVersion)) {
        throw "VS $VsVersion (aka $($VsVerToUnverifiedVcVarsVer[$VsVersion])) has not been verified to be compatible with OCaml by Ombrix"
    }
    throw "Visual Studio $VsVersion is not yet supported by Ombrix"
}

# The compiler tools version of an installation: that of its newest
# compatible VC component, else the one its version brings.
function Get-VcVarsVerOfInstallation {
    param (
        [Parameter(Mandatory = $true)]
        $VisualStudioInstallation
    )

    $Newest = $VisualStudioInstallation.Packages |
        Where-Object { $VcVarsCompatibleComponents -contains $_.Id } |
        Sort-Object -Property Version -Descending |
        Select-Object -First 1
    if ($null -ne $Newest) {
        # Microsoft.VisualStudio.Component.VC.<major>.<minor>.x86.x64
        $IdParts = $Newest.Id.Split('.')
        return "$($IdParts[4]).$($IdParts[5])"
    }
    $Version = $VisualStudioInstallation.InstallationVersion
    Get-CompatibleVisualStudioVcVarsVer -VsVersion "$($Version.Major).$($Version.Minor)" -ThrowIfIncompatible
}

function Get-VisualStudioProperties {
    <#
    .SYNOPSIS
        What VelQ records of an installation: its directory, the MSVS
        preference, the CMake generator, the compiler tools version and the
        Windows SDK version.
    #>
    [CmdletBinding()]
    param (
        [Parameter(Mandatory = $true)]
        $VisualStudioInstallation
    )

    $Version = $VisualStudioInstallation.InstallationVersion
    if (-not $VsMajorToYear.ContainsKey($Version.Major)) {
        throw "Visual Studio $Version has no known CMake generator"
    }

    $Sdk = $VisualStudioInstallation.Packages |
        Where-Object { $WindowsSdkComponents -contains $_.Id } |
        Sort-Object -Property Version -Descending |
        Select-Object -First 1
    if ($null -eq $Sdk) {
        throw ("The Visual Studio at $($VisualStudioInstallation.InstallationPath) has none of the Windows SDKs " +
            "$($Windows10SdkTriples -join ', '), $($Windows11SdkTriples -join ', '). Add one with the Visual Studio Installer.")
    }
    $SdkBuild = $Sdk.Id.Split('.')[-1]

    [PSCustomObject]@{
        InstallPath    = $VisualStudioInstallation.InstallationPath
        MsvsPreference = "VS$($Version.Major).$($Version.Minor)"
        CMakeGenerator = "Visual Studio $($Version.Major) $($VsMajorToYear[$Version.Major])"
        VcVarsVer      = Get-VcVarsVerOfInstallation -VisualStudioInstallation $VisualStudioInstallation
        WinSdkVer      = "10.0.$SdkBuild.0"
    }
}

# An installation whose VC tools VelQ can use: the version of its VC.Tools
# package brings compatible tools, or a compatible VC component is there.
function Test-CompatibleVcTools {
    param (
        [Parameter(Mandatory = $true)]
        $VisualStudioInstallation
    )

    $VcTools = @($VisualStudioInstallation.Packages | Where-Object { $_.Id -eq $VcToolsComponent })
    if ($VcTools.Count -eq 0) {
        return $false
    }
    $ToolsVersion = $VcTools[0].Version
    if ($null -ne (Get-CompatibleVisualStudioVcVarsVer -VsVersion "$($ToolsVersion.Major).$($ToolsVersion.Minor)")) {
        return $true
    }
    $Compatible = @($VisualStudioInstallation.Packages | Where-Object { $VcVarsCompatibleComponents -contains $_.Id })
    return $Compatible.Count -gt 0
}

# An installation whose compiler tools carry the English (1033) resources.
function Test-EnglishVcTools {
    param (
        [Parameter(Mandatory = $true)]
        $VisualStudioInstallation
    )

    try {
        $VcVarsVer = Get-VcVarsVerOfInstallation -VisualStudioInstallation $VisualStudioInstallation
    }
    catch {
        return $false
    }
    # An installation on a drive that is not there (a disk since removed)
    # has no tree to look into: Join-Path, and Get-ChildItem -Directory,
    # would stop the lookup on it instead.
    $MsvcPath = [System.IO.Path]::Combine($VisualStudioInstallation.InstallationPath, "VC", "Tools", "MSVC")
    if (-not (Test-Path -LiteralPath $MsvcPath -PathType Container)) {
        return $false
    }
    $English = Get-ChildItem -LiteralPath $MsvcPath -Directory -Filter "$VcVarsVer.*" -ErrorAction SilentlyContinue |
        Get-ChildItem -Recurse -Filter "1033" -ErrorAction SilentlyContinue |
        Select-Object -First 1
    return $null -ne $English
}

function Write-NoCompatibleVisualStudioAdvice {
    param (
        [switch]
        $VcpkgCompatibility
    )

    $Components = Get-VisualStudioComponents -VcpkgCompatibility:$VcpkgCompatibility
    $Drive = (Get-Location).Drive.Name
    if (-not $Drive) {
        $Drive = $env:SystemDrive.TrimEnd(':')
    }
    $Override = "--wait --passive --installPath ${Drive}:\VS --addProductLang En-us " +
        "--add Microsoft.VisualStudio.Workload.VCTools --includeRecommended"

    Write-Host ""
    Write-Host "There is no $VsDescribeVerMin with the following:"
    Write-Host $Components.Description
    Write-Host ""
    Write-Host "CHOOSE ONE OF THE SOLUTIONS BELOW"
    Write-Host ""
    Write-Host "1. Install the Visual Studio 2019 Build Tools with winget:"
    Write-Host "   a) Install winget, as described at $WingetInstallUrl"
    Write-Host "   b) Run in a PowerShell or Command Prompt window:"
    Write-Host "      winget install Microsoft.VisualStudio.2019.BuildTools --override `"$Override`""
    Write-Host ""
    Write-Host "2. Download the Visual Studio 2019 Build Tools from $VsOlderDownloadsUrl,"
    Write-Host "   run its installer and add the components listed above."
    Write-Host ""
    Write-Host "3. Inside Windows Sandbox, install winget as described at"
    Write-Host "   $WingetSandboxUrl"
    Write-Host "   and then do step 1 b)."
    Write-Host ""
}

function Get-CompatibleVisualStudios {
    <#
    .SYNOPSIS
        The Visual Studio installations that VelQ can compile with, newest
        first.
    .PARAMETER ErrorIfNotFound
        When none is found, print every installation and the advice on what
        to install, then exit with ExitCodeIfNotFound.
    .PARAMETER VcpkgCompatibility
        Keep only installations whose compiler tools have the English
        language pack, which vcpkg needs.
    #>
    [CmdletBinding()]
    param (
        [switch]
        $ErrorIfNotFound,

        [switch]
        $VcpkgCompatibility,

        [int]
        $ExitCodeIfNotFound = 1
    )

    $AllInstallations = @(Get-VSSetupInstance)
    $Compatible = @($AllInstallations |
        Select-VSSetupInstance -Product * -Require $VcToolsComponent -Version "[$VsVerMin,)" |
        Where-Object { Test-CompatibleVcTools -VisualStudioInstallation $_ })
    if ($VcpkgCompatibility) {
        $Compatible = @($Compatible | Where-Object { Test-EnglishVcTools -VisualStudioInstallation $_ })
    }

    if ($Compatible.Count -eq 0 -and $ErrorIfNotFound) {
        Write-Warning "BEGIN Dump all incompatible Visual Studio(s)"
        Write-Warning (ConvertTo-Json -InputObject $AllInstallations -Depth 5)
        Write-Warning "END Dump all incompatible Visual Studio(s)"
        Write-NoCompatibleVisualStudioAdvice -VcpkgCompatibility:$VcpkgCompatibility
        [Console]::Out.Flush()
        [Console]::Error.Flush()
        exit $ExitCodeIfNotFound
    }

    $Compatible | Sort-Object -Property InstallDate -Descending
}

Export-ModuleMember -Function @(
    "Import-VSSetup",
    "Get-VisualStudioComponents",
    "Get-VisualStudioProperties",
    "Get-CompatibleVisualStudios",
    "Get-CompatibleVisualStudioVcVarsVer"
) -Variable @(
    "VsBuildToolsInstaller",
    "VsBuildToolsInstallChannel",
    "VsBuildToolsMajorVer",
    "MachineDeploymentId",
    "MachineDeploymentHash",
    "VelqParentHomePath"
)
