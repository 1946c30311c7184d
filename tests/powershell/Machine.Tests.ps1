# The Machine and DeploymentHash modules as they ship, imported into this
# session: the short digests and the deployment id against sha256sum, the
# parent home and module directory each environment gives, the tools
# version of each Visual Studio version, and the installer arguments.

BeforeDiscovery {
    Import-Module (Join-Path $PSScriptRoot "TestSupport.psm1") -Force
}

BeforeAll {
    Import-Module (Join-Path $PSScriptRoot "TestSupport.psm1") -Force
    $env:PSModulePath = $WindowsModules + [System.IO.Path]::PathSeparator + $env:PSModulePath
    Import-Module Machine -Force
    Import-Module (Join-Path $StandInVSSetup "VSSetup.psm1") -Force

    # The error for a Visual Studio version (major.minor) without a tools
    # version: Aka is the tools version of one never verified, else null.
    function Get-IncompatibleMessage {
        param ([string] $Vs, [string] $Aka)

        if ($Aka) {
            "VS $Vs (aka $Aka) has not been verified to be compatible with OCaml by Ombrix"
        }
        else {
            "Visual Studio $Vs is not yet supported by Ombrix"
        }
    }

    # An installation of VSSetup's shape (through the stand-in).
    function Get-Installation {
        param ([string] $Version, [System.Collections.IDictionary] $Packages)

        $Case = New-Case
        Set-Installations -Case $Case -Installations @(
            New-Installation -Path "C:\VS" -Version $Version -Packages $Packages)
        $env:VELQ_TEST_VS_INSTANCES = $Case.Instances
        try {
            Get-VSSetupInstance
        }
        finally {
            Remove-Item Env:VELQ_TEST_VS_INSTANCES
        }
    }
}

Describe "Get-Sha256Hex16OfText" {
    It "digests <Name> as sha256sum does its UTF-8" -ForEach @(
        @{ Name = "the empty text"; Text = "" }
        @{ Name = "the Windows 10 SDKs"; Text = "10.0.18362,10.0.19041" }
        @{ Name = "Zürich"; Text = "Zürich" }
        @{ Name = "CJK characters"; Text = "日本語" }
        @{ Name = "a character beyond 16 bits"; Text = "x😀y" }
        @{ Name = "two lines"; Text = "a`r`nb`n" }
    ) {
        Get-Sha256Hex16OfText -Text $Text | Should -BeExactly (Get-Hex16 $Text)
    }
}

Describe "the deployment" {
    It "has the id of its requirements" {
        $MachineDeploymentId | Should -BeExactly (Get-ExpectedDeploymentId)
    }

    It "is named by the digest of its id" {
        $MachineDeploymentHash | Should -BeExactly (Get-Hex16 (Get-ExpectedDeploymentId))
    }

    Context "parent home from <Name>" -ForEach @(
        @{ Name = "LOCALAPPDATA"; LocalAppData = "lad"; XdgDataHome = "xdg"; Expected = "lad/Programs/VelQ" }
        @{ Name = "XDG_DATA_HOME"; LocalAppData = $null; XdgDataHome = "xdg"; Expected = "xdg/velq" }
        @{ Name = "XDG_DATA_HOME, LOCALAPPDATA empty"; LocalAppData = ""; XdgDataHome = "xdg"; Expected = "xdg/velq" }
        @{ Name = "HOME"; LocalAppData = $null; XdgDataHome = $null; Expected = "home/.local/share/velq" }
    ) {
        BeforeAll {
            $Saved = @{}
            foreach ($Variable in "LOCALAPPDATA", "XDG_DATA_HOME", "HOME", "PSModulePath") {
                $Saved[$Variable] = [Environment]::GetEnvironmentVariable($Variable)
            }
            $Case = New-Case
            $Values = @{ LOCALAPPDATA = $LocalAppData; XDG_DATA_HOME = $XdgDataHome; HOME = "home" }
            foreach ($Variable in $Values.Keys) {
                $Value = $Values[$Variable]
                if ($Value) {
                    $Value = Join-Path $Case.Dir $Value
                }
                [Environment]::SetEnvironmentVariable($Variable, $Value)
            }
            Import-Module Machine -Force
            $ParentHome = Join-Path $Case.Dir $Expected
        }

        AfterAll {
            foreach ($Variable in $Saved.Keys) {
                [Environment]::SetEnvironmentVariable($Variable, $Saved[$Variable])
            }
            Import-Module Machine -Force
        }

        It "is the parent home" {
            $VelqParentHomePath | Should -BeExactly $ParentHome
        }

        It "puts its module directory first on the module path" {
            ($env:PSModulePath -split [System.IO.Path]::PathSeparator)[0] |
                Should -BeExactly (Get-ModuleDirectory -ParentHome $ParentHome)
        }
    }
}

Describe "Get-CompatibleVisualStudioVcVarsVer" {
    It "gives <Tools> for Visual Studio <Vs>" -ForEach @(
        @{ Vs = "16.5"; Tools = "14.25" }
        @{ Vs = "16.6"; Tools = "14.26" }
        @{ Vs = "16.11"; Tools = "14.29" }
        @{ Vs = "17.8"; Tools = "14.38" }
    ) {
        Get-CompatibleVisualStudioVcVarsVer -VsVersion $Vs | Should -BeExactly $Tools
        Get-CompatibleVisualStudioVcVarsVer -VsVersion $Vs -ThrowIfIncompatible | Should -BeExactly $Tools
    }

    It "gives nothing for Visual Studio <Vs>, and with the switch the error" -ForEach @(
        @{ Vs = "16.4"; Aka = "14.24" }
        @{ Vs = "16.7"; Aka = "14.27" }
        @{ Vs = "16.8"; Aka = "14.28" }
        @{ Vs = "16.9"; Aka = "14.28" }
        @{ Vs = "17.0"; Aka = "14.3" }
        @{ Vs = "17.2"; Aka = "14.3" }
        @{ Vs = "17.3"; Aka = "14.3" }
        @{ Vs = "17.9"; Aka = $null }
        @{ Vs = "15.9"; Aka = $null }
    ) {
        Get-CompatibleVisualStudioVcVarsVer -VsVersion $Vs | Should -BeNullOrEmpty
        { Get-CompatibleVisualStudioVcVarsVer -VsVersion $Vs -ThrowIfIncompatible } |
            Should -Throw -ExpectedMessage (Get-IncompatibleMessage -Vs $Vs -Aka $Aka)
    }
}

Describe "Get-VisualStudioProperties" {
    BeforeAll {
        $VcTools = "Microsoft.VisualStudio.Component.VC.Tools.x86.x64"
        $Sdk = "Microsoft.VisualStudio.Component.Windows10SDK.18362"
    }

    It "takes the tools version of Visual Studio <Version> from its version, which has none" -ForEach @(
        @{ Version = "16.4.29709.97"; Aka = "14.24" }
        @{ Version = "16.7.30621.155"; Aka = "14.27" }
        @{ Version = "17.0.31903.59"; Aka = "14.3" }
        @{ Version = "17.9.34607.119"; Aka = $null }
    ) {
        $Installation = Get-Installation -Version $Version -Packages ([ordered]@{ $VcTools = $Version; $Sdk = $Version })
        $Vs = ([version] $Version).ToString(2)
        { Get-VisualStudioProperties -VisualStudioInstallation $Installation } |
            Should -Throw -ExpectedMessage (Get-IncompatibleMessage -Vs $Vs -Aka $Aka)
    }

    It "prefers the newest compatible VC component to the version's table" {
        $Installation = Get-Installation -Version "17.0.31903.59" -Packages ([ordered]@{
                $VcTools                                            = "17.0.31903.59"
                "Microsoft.VisualStudio.Component.VC.14.26.x86.x64" = "16.6.30013.169"
                "Microsoft.VisualStudio.Component.VC.14.25.x86.x64" = "16.5.29515.121"
                $Sdk                                                = "16.0.28329.1"
            })
        (Get-VisualStudioProperties -VisualStudioInstallation $Installation).VcVarsVer | Should -BeExactly "14.26"
    }

    It "names the Windows SDKs when the installation has none" {
        $Installation = Get-Installation -Version "16.11.34601.136" -Packages ([ordered]@{ $VcTools = "16.11.32406.1" })
        { Get-VisualStudioProperties -VisualStudioInstallation $Installation } |
            Should -Throw -ExpectedMessage ("The Visual Studio at C:\VS has none of the Windows SDKs " +
                "10.0.18362, 10.0.19041, 10.0.22621.0. Add one with the Visual Studio Installer.")
    }
}

# The selection by VSSetup asks for VC.Tools too; this is the check that
# stands when an installation reaches the tools test without it.
Describe "the compiler tools test of an installation" {
    It "<Verdict> <Name>" -ForEach @(
        @{ Name = "a compatible VC component without VC.Tools"; Verdict = "refuses"; Expected = $false
            Packages = [ordered]@{ "Microsoft.VisualStudio.Component.VC.14.29.x86.x64" = "16.11.31314.256" }
        }
        @{ Name = "a compatible VC component with VC.Tools of no tools version"; Verdict = "keeps"; Expected = $true
            Packages = [ordered]@{
                "Microsoft.VisualStudio.Component.VC.Tools.x86.x64" = "17.9.34607.79"
                "Microsoft.VisualStudio.Component.VC.14.38.x86.x64" = "17.8.34129.139"
            }
        }
    ) {
        $Installation = Get-Installation -Version "17.9.34607.119" -Packages $Packages
        InModuleScope Machine -Parameters @{ Installation = $Installation } {
            param ($Installation)
            Test-CompatibleVcTools -VisualStudioInstallation $Installation
        } | Should -Be $Expected
    }
}

Describe "Get-VisualStudioComponents" {
    It "gives the installer arguments <Name>" -ForEach @(
        @{ Name = "of the required components"; Vcpkg = $false; Languages = @() }
        @{ Name = "with the English language pack for vcpkg"; Vcpkg = $true; Languages = @("--addProductLang", "En-us") }
    ) {
        (Get-VisualStudioComponents -VcpkgCompatibility:$Vcpkg).InstallerArguments | Should -Be ($Languages + @(
                "--add", "Microsoft.VisualStudio.Component.VC.Tools.x86.x64",
                "--add", "Microsoft.VisualStudio.Component.Windows10SDK.18362",
                "--add", "Microsoft.VisualStudio.Component.VC.14.26.x86.x64"))
    }
}

Describe "Get-CompatibleVisualStudios -VcpkgCompatibility" {
    # Q: stands for a drive that is not there (an installation on a disk
    # since removed); on Linux no drive letter is. Other tools has the
    # English resources only in the tree of tools it does not use.
    It "keeps the installations whose compiler tools have the English resources" {
        $Case = New-Case
        $With = Join-Path $Case.Dir "with"
        $Without = Join-Path $Case.Dir "without"
        $OtherTools = Join-Path $Case.Dir "other tools"
        New-Item -ItemType Directory -Force -Path (Join-Path $With "VC" "Tools" "MSVC" "14.29.30133" "bin" "Hostx64" "x64" "1033") | Out-Null
        New-Item -ItemType Directory -Force -Path (Join-Path $Without "VC" "Tools" "MSVC" "14.29.30133" "bin" "Hostx64" "x64" "1041") | Out-Null
        New-Item -ItemType Directory -Force -Path (Join-Path $OtherTools "VC" "Tools" "MSVC" "14.29.30133" "bin" "Hostx64" "x64" "1041") | Out-Null
        New-Item -ItemType Directory -Force -Path (Join-Path $OtherTools "VC" "Tools" "MSVC" "14.38.33130" "bin" "Hostx64" "x64" "1033") | Out-Null
        $Packages = [ordered]@{
            "Microsoft.VisualStudio.Component.VC.Tools.x86.x64" = "16.11.32406.1"
            "Microsoft.VisualStudio.Component.Windows10SDK.19041" = "16.10.31205.252"
        }
        Set-Installations -Case $Case -Installations @(
            New-Installation -Path $Without -Version "16.11.34601.136" -InstallDate "2024-02-01T00:00:00Z" -Packages $Packages
            New-Installation -Path "Q:\VS" -Version "16.11.34601.136" -InstallDate "2023-06-01T00:00:00Z" -Packages $Packages
            New-Installation -Path $With -Version "16.11.34601.136" -InstallDate "2023-02-01T00:00:00Z" -Packages $Packages
            New-Installation -Path $OtherTools -Version "16.11.34601.136" -InstallDate "2023-01-01T00:00:00Z" -Packages $Packages
        )
        $env:VELQ_TEST_VS_INSTANCES = $Case.Instances
        try {
            @(Get-CompatibleVisualStudios).InstallationPath | Should -Be @($Without, "Q:\VS", $With, $OtherTools)
            @(Get-CompatibleVisualStudios -VcpkgCompatibility).InstallationPath | Should -Be @($With)
        }
        finally {
            Remove-Item Env:VELQ_TEST_VS_INSTANCES
        }
    }
}
