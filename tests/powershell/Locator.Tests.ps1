# cache-vsstudio.ps1 as it ships, run by pwsh as the batch entry runs it,
# with the stand-in VSSetup in the module directory the locator computes:
# which installation it records, the six record files byte for byte, a run
# stopped partway by a record file that cannot be replaced, the audit run,
# the advice when nothing fits, a missing .velqroot, paths that hold
# wildcard characters, and a VSSetup of the user's own listed first on the
# module path.

BeforeDiscovery {
    Import-Module (Join-Path $PSScriptRoot "TestSupport.psm1") -Force

    # The five text records of an installation, in the order written.
    function New-Records {
        param ([string] $Dir, [string] $VcVarsVer, [string] $WinSdkVer, [string] $MsvsPreference, [string] $CMakeGenerator)

        [ordered]@{
            "vsstudio.dir.txt"             = $Dir
            "vsstudio.vcvars_ver.txt"      = $VcVarsVer
            "vsstudio.winsdk.txt"          = $WinSdkVer
            "vsstudio.msvs_preference.txt" = $MsvsPreference
            "vsstudio.cmake_generator.txt" = $CMakeGenerator
        }
    }

    $Sdk10 = "Microsoft.VisualStudio.Component.Windows10SDK"
    $Sdk11 = "Microsoft.VisualStudio.Component.Windows11SDK"
    $VcTools = "Microsoft.VisualStudio.Component.VC.Tools.x86.x64"

    # Built with Build Tools 2019 later than the 2022 Community: the date
    # decides, not the version. A path beyond ASCII shows the encoding.
    $Vs2019 = New-Installation -Path "D:\Übersetzer\VS 2019" -Version "16.11.34601.136" `
        -InstallDate "2024-01-05T10:00:00Z" -Product "Microsoft.VisualStudio.Product.BuildTools" -Packages ([ordered]@{
            $VcTools                                            = "16.11.32406.1"
            "Microsoft.VisualStudio.Component.VC.14.25.x86.x64" = "16.5.29515.121"
            "Microsoft.VisualStudio.Component.VC.14.29.x86.x64" = "16.11.31314.256"
            "$Sdk10.18362"                                      = "16.0.28329.1"
            "$Sdk10.19041"                                      = "16.10.31205.252"
        })
    $Vs2022 = New-Installation -Path "C:\Program Files\Microsoft Visual Studio\2022\Community" `
        -Version "17.8.34330.188" -InstallDate "2023-06-01T10:00:00Z" -Packages ([ordered]@{
            $VcTools       = "17.8.34129.139"
            "$Sdk11.22621" = "17.8.34129.139"
        })

    # Newer than the 2019 Build Tools, kept as compatible, but without what
    # the record needs: none of the listed Windows SDKs; a 17.9 kept by its
    # 17.8 VC.Tools package (no tools version for 17.9); a major version 18
    # kept by a compatible VC component (no CMake generator).
    $Undescribable = [ordered]@{
        "without a listed Windows SDK" = New-Installation -Path "C:\VS\2022 without an SDK" `
            -Version "17.8.34330.188" -InstallDate "2024-03-03T10:00:00Z" -Packages ([ordered]@{
                $VcTools = "17.8.34129.139"
            })
        "17.9 kept by its 17.8 VC.Tools"  = New-Installation -Path "C:\VS\17.9" -Version "17.9.34607.119" `
            -InstallDate "2024-03-02T10:00:00Z" -Packages ([ordered]@{
                $VcTools       = "17.8.34129.139"
                "$Sdk11.22621" = "17.8.34129.139"
            })
        "18 with a compatible VC component" = New-Installation -Path "C:\VS\18" -Version "18.0.11010.32" `
            -InstallDate "2024-03-01T10:00:00Z" -Packages ([ordered]@{
                $VcTools                                            = "18.0.11010.1"
                "Microsoft.VisualStudio.Component.VC.14.38.x86.x64" = "17.8.34129.139"
                "$Sdk11.22621"                                      = "17.8.34129.139"
            })
    }
    $Vs2019Records = New-Records "D:\Übersetzer\VS 2019" "14.29" "10.0.19041.0" "VS16.11" "Visual Studio 16 2019"

    $RecordCases = @(
        @{
            Name          = "two compatible installations"
            Installations = @($Vs2022, $Vs2019)
            Records       = $Vs2019Records
            JsonPaths     = @("D:\Übersetzer\VS 2019", "C:\Program Files\Microsoft Visual Studio\2022\Community")
        }
        @{
            Name          = "Visual Studio 17.8 with the VC.Tools package alone"
            Installations = @($Vs2022)
            Records       = New-Records "C:\Program Files\Microsoft Visual Studio\2022\Community" `
                "14.38" "10.0.22621.0" "VS17.8" "Visual Studio 17 2022"
            JsonPaths     = @("C:\Program Files\Microsoft Visual Studio\2022\Community")
        }
        @{
            # 17.9 has no tools version of its own: the compatible VC
            # component keeps it and gives the tools version.
            Name          = "Visual Studio 17.9 with VC.14.38 its only compatible VC component"
            Installations = @(
                New-Installation -Path "C:\VS\17.9 with the 14.38 tools" -Version "17.9.34607.119" -Packages ([ordered]@{
                        $VcTools                                            = "17.9.34607.79"
                        "Microsoft.VisualStudio.Component.VC.14.39.x86.x64" = "17.9.34607.79"
                        "Microsoft.VisualStudio.Component.VC.14.38.x86.x64" = "17.8.34129.139"
                        "$Sdk11.22621"                                      = "17.8.34129.139"
                    }))
            Records       = New-Records "C:\VS\17.9 with the 14.38 tools" `
                "14.38" "10.0.22621.0" "VS17.9" "Visual Studio 17 2022"
            JsonPaths     = @("C:\VS\17.9 with the 14.38 tools")
        }
        @{
            Name          = "Visual Studio of exactly the minimum version 14.0.25420.10"
            Installations = @(
                New-Installation -Path "C:\VS\14.0.25420.10" -Version "14.0.25420.10" -Packages ([ordered]@{
                        $VcTools                                            = "16.11.32406.1"
                        "Microsoft.VisualStudio.Component.VC.14.29.x86.x64" = "16.11.31314.256"
                        "$Sdk10.18362"                                      = "16.0.28329.1"
                    }))
            Records       = New-Records "C:\VS\14.0.25420.10" "14.29" "10.0.18362.0" "VS14.0" "Visual Studio 14 2015"
            JsonPaths     = @("C:\VS\14.0.25420.10")
        }
    )
    # The newest installation that cannot be described is passed over for
    # the usable 2019 beside it.
    foreach ($Name in $Undescribable.Keys) {
        $RecordCases += @{
            Name          = "the 2019 Build Tools beside a newer installation $Name"
            Installations = @($Vs2019, $Undescribable[$Name])
            Records       = $Vs2019Records
            JsonPaths     = @($Undescribable[$Name].InstallationPath, "D:\Übersetzer\VS 2019")
        }
    }

    # Nothing fits: 16.4's tools were never verified, 15.9 lacks VC.Tools,
    # 14.0.25123 (Update 2) is older than the minimum, 14.0.25420.9 is just
    # older than it and has all the rest, a 16.11 installation whose
    # VC.Tools package is 16.4's has 16.4's tools, and a 16.11 installation
    # with a compatible VC component lacks VC.Tools.
    $Incompatible = @(
        New-Installation -Path "C:\VS\16.4" -Version "16.4.29709.97" -Packages ([ordered]@{
                $VcTools       = "16.4.29409.204"
                "$Sdk10.18362" = "16.0.28329.1"
            })
        New-Installation -Path "C:\VS\15.9" -Version "15.9.28307.1500" -Packages ([ordered]@{
                "$Sdk10.18362" = "15.9.28307.1500"
            })
        New-Installation -Path "C:\VS\14.0" -Version "14.0.25123.0" -Packages ([ordered]@{
                $VcTools = "14.29.30133.0"
            })
        New-Installation -Path "C:\VS\14.0.25420.9" -Version "14.0.25420.9" -Packages ([ordered]@{
                $VcTools                                            = "16.11.32406.1"
                "Microsoft.VisualStudio.Component.VC.14.29.x86.x64" = "16.11.31314.256"
                "$Sdk10.18362"                                      = "16.0.28329.1"
            })
        New-Installation -Path "C:\VS\16.11 with 16.4 tools" -Version "16.11.34601.136" -Packages ([ordered]@{
                $VcTools       = "16.4.29409.204"
                "$Sdk10.18362" = "16.0.28329.1"
            })
        New-Installation -Path "C:\VS\16.11 without VC.Tools" -Version "16.11.34601.136" -Packages ([ordered]@{
                "Microsoft.VisualStudio.Component.VC.14.29.x86.x64" = "16.11.31314.256"
                "$Sdk10.18362"                                      = "16.0.28329.1"
            })
    )
}

BeforeAll {
    Import-Module (Join-Path $PSScriptRoot "TestSupport.psm1") -Force
    $Utf8 = [System.Text.UTF8Encoding]::new($false)

    $Advice = @(
        ""
        "There is no Visual Studio 2015 Update 3 or later with the following:"
        "<components>"
        ""
        "CHOOSE ONE OF THE SOLUTIONS BELOW"
        ""
        "1. Install the Visual Studio 2019 Build Tools with winget:"
        "   a) Install winget, as described at https://learn.microsoft.com/en-us/windows/package-manager/winget/#install-winget"
        "   b) Run in a PowerShell or Command Prompt window:"
        "<winget>"
        ""
        "2. Download the Visual Studio 2019 Build Tools from https://visualstudio.microsoft.com/vs/older-downloads/,"
        "   run its installer and add the components listed above."
        ""
        "3. Inside Windows Sandbox, install winget as described at"
        "   https://learn.microsoft.com/en-us/windows/package-manager/winget/#install-winget-on-windows-sandbox"
        "   and then do step 1 b)."
        ""
    )
    $Components = @(
        "`ta) MSVC v142 - VS 2019 C++ x64/x86 build tools (v14.26 or v14.25 or v14.29 or v14.38)"
        "`tb) MSVC v142 - VS 2019 C++ x64/x86 build tools (Latest)"
        "`tc) Windows 10 SDK (10.0.18362 or 10.0.19041)"
    )
    $VcpkgComponents = @(
        "`ta) English language pack (en-US)"
        "`tb) MSVC v142 - VS 2019 C++ x64/x86 build tools (v14.26 or v14.25 or v14.29 or v14.38)"
        "`tc) MSVC v142 - VS 2019 C++ x64/x86 build tools (Latest)"
        "`td) Windows 10 SDK (10.0.18362 or 10.0.19041)"
    )

    # Checks the advice lines that follow the dump of the installations.
    function Assert-Advice {
        param ([string[]] $Lines, [string[]] $ExpectedComponents)

        $End = [array]::IndexOf($Lines, "WARNING: END Dump all incompatible Visual Studio(s)")
        $End | Should -BeGreaterThan 0
        $Rest = @($Lines | Select-Object -Skip ($End + 1))
        $Expected = @($Advice | ForEach-Object {
                if ($_ -eq "<components>") { $ExpectedComponents } else { $_ }
            })
        $Winget = [array]::IndexOf($Expected, "<winget>")
        $Rest.Count | Should -Be $Expected.Count
        # The override installs into VS at the root of the current drive.
        $Rest[$Winget] | Should -Match ('^      winget install Microsoft\.VisualStudio\.2019\.BuildTools --override ' +
            '"--wait --passive --installPath \S*VS --addProductLang En-us ' +
            '--add Microsoft\.VisualStudio\.Workload\.VCTools --includeRecommended"$')
        $Rest[$Winget] = "<winget>"
        $Rest | Should -Be $Expected
    }
}

# The installations reach the run phase as the data of the Describe block.
Describe "cache-vsstudio.ps1" -ForEach @{
    RecordCases = $RecordCases; Incompatible = $Incompatible; Undescribable = @($Undescribable.Values)
} {
    Context "records <Name>" -ForEach $RecordCases {
        BeforeAll {
            $Case = New-CaseWithInstallations -Installations $Installations
            $Run = Invoke-Locator -Case $Case -Arguments "-VelqPath", $Scripts
        }

        It "names the installation and ends with 0" {
            $Run.Err | Should -BeNullOrEmpty
            Split-Lines $Run.Out | Should -Be @(
                "Configuring VelQ to use the compatible Visual Studio found at: $($Records['vsstudio.dir.txt'])")
            $Run.ExitCode | Should -Be 0
        }

        It "writes the text records in UTF-8 without a byte-order mark or a line end" {
            foreach ($Name in $Records.Keys) {
                $Bytes = [System.IO.File]::ReadAllBytes((Join-Path $Case.ParentHome $Name))
                [System.Convert]::ToHexString($Bytes) |
                    Should -BeExactly ([System.Convert]::ToHexString($Utf8.GetBytes($Records[$Name]))) -Because $Name
            }
        }

        It "lists every compatible installation in vsstudio.json, newest first" {
            $Bytes = [System.IO.File]::ReadAllBytes((Join-Path $Case.ParentHome "vsstudio.json"))
            [char] $Bytes[0] | Should -Be "["
            [char] $Bytes[-1] | Should -Be "]"
            $Json = $Utf8.GetString($Bytes)
            $Listed = @(ConvertFrom-Json -InputObject $Json -NoEnumerate)[0]
            @($Listed | ForEach-Object { $_.InstallationPath }) | Should -Be $JsonPaths
            @($Listed | ForEach-Object { $_.Packages.Count }) | Should -Not -Contain 0
        }

        It "writes the six records and nothing else" {
            Get-EntryNames -Path $Case.ParentHome | Should -Be (@("PowerShell") + $RecordNames | Sort-Object)
        }
    }

    It "finds .velqroot beside itself when no -VelqPath is given" {
        $Case = New-Case
        Install-StandInVSSetup -ParentHome $Case.ParentHome
        Set-Installations -Case $Case -Installations $RecordCases[1].Installations
        $Run = Invoke-Locator -Case $Case
        $Run.ExitCode | Should -Be 0 -Because $Run.Err
        Get-Content -Raw -LiteralPath (Join-Path $Case.ParentHome "vsstudio.vcvars_ver.txt") | Should -Be "14.38"
    }

    # The stand-in's VSSetup is the one to use: a VSSetup of the user's own
    # listed first on the module path would end the run with an error. A
    # path holding "[ab]" read as a pattern would name the decoy beside it,
    # "... a", whose modules end the run with an error.
    It "records the installation <Name>" -ForEach @(
        @{ Name = "from a scripts directory whose path holds [ and ]"; Where = "scripts" }
        @{ Name = "into a parent home whose path holds [ and ]"; Where = "parent home" }
        @{ Name = "with another VSSetup before its own on the module path"; Where = "module path" }
    ) {
        $Case = New-Case
        $VelqPath = $Scripts
        $Environment = $Case.Environment
        if ($Where -eq "scripts") {
            $VelqPath = Join-Path $Case.Dir "velq [ab]"
            Copy-Item -LiteralPath $Scripts -Destination $VelqPath -Recurse
            $Decoy = Join-Path $Case.Dir "velq a"
            Copy-Item -LiteralPath $Scripts -Destination $Decoy -Recurse
            foreach ($Module in "Machine", "DeploymentHash") {
                Set-Content -LiteralPath (Join-Path $Decoy "vendor" "pkgrt" "src" "windows" $Module "$Module.psm1") -Value (
                    "throw 'the decoy $Module was imported'")
            }
        }
        if ($Where -eq "parent home") {
            $Environment.LOCALAPPDATA = Join-Path $Case.Dir "Local [ab]"
            $Case.ParentHome = Join-Path $Environment.LOCALAPPDATA "Programs" "VelQ"
            $Decoy = Join-Path (Get-ModuleDirectory -ParentHome (Join-Path $Case.Dir "Local a" "Programs" "VelQ")) "VSSetup"
            New-Item -ItemType Directory -Path $Decoy | Out-Null
            Set-Content -LiteralPath (Join-Path $Decoy "VSSetup.psm1") -Value "throw 'the decoy VSSetup was imported'"
        }
        if ($Where -eq "module path") {
            $Decoy = Join-Path $Case.Dir "My Modules"
            New-Item -ItemType Directory -Path (Join-Path $Decoy "VSSetup") | Out-Null
            Set-Content -LiteralPath (Join-Path $Decoy "VSSetup" "VSSetup.psm1") -Value (
                'function Get-VSSetupInstance { throw "the decoy VSSetup was imported" }')
            $Environment.PSModulePath = @($Decoy, (Get-ModuleDirectory -ParentHome $Case.ParentHome),
                $env:PSModulePath) -join [System.IO.Path]::PathSeparator
        }
        Install-StandInVSSetup -ParentHome $Case.ParentHome
        Set-Installations -Case $Case -Installations $RecordCases[1].Installations

        $Run = Invoke-Pwsh -Arguments "-File", (Join-Path $VelqPath "cache-vsstudio.ps1"), "-VelqPath", $VelqPath `
            -Environment $Environment

        $Run.ExitCode | Should -Be 0 -Because $Run.Err
        Get-Content -Raw -LiteralPath (Join-Path $Case.ParentHome "vsstudio.dir.txt") |
            Should -Be $RecordCases[1].Records["vsstudio.dir.txt"]
    }

    It "replaces earlier records whole: a reader of an old one keeps reading it" {
        $Case = New-Case
        Install-StandInVSSetup -ParentHome $Case.ParentHome
        Set-Installations -Case $Case -Installations $RecordCases[1].Installations
        foreach ($Name in $RecordNames) {
            [System.IO.File]::WriteAllText((Join-Path $Case.ParentHome $Name), "an earlier, much longer record of $Name")
        }
        $Reader = [System.IO.File]::Open((Join-Path $Case.ParentHome "vsstudio.dir.txt"),
            [System.IO.FileMode]::Open, [System.IO.FileAccess]::Read,
            [System.IO.FileShare]::ReadWrite -bor [System.IO.FileShare]::Delete)
        try {
            $Run = Invoke-Locator -Case $Case -Arguments "-VelqPath", $Scripts
            $Run.ExitCode | Should -Be 0 -Because $Run.Err
            [System.IO.StreamReader]::new($Reader).ReadToEnd() |
                Should -Be "an earlier, much longer record of vsstudio.dir.txt"
        }
        finally {
            $Reader.Dispose()
        }
        foreach ($Name in $RecordCases[1].Records.Keys) {
            Get-Content -Raw -LiteralPath (Join-Path $Case.ParentHome $Name) |
                Should -Be $RecordCases[1].Records[$Name] -Because $Name
        }
        Get-EntryNames -Path $Case.ParentHome | Should -Be (@("PowerShell") + $RecordNames | Sort-Object)
    }

    Context "over the record of another installation, when a record file cannot be replaced" {
        BeforeAll {
            # The six files as they stand, by name; one that is missing, or
            # is no file, is null. vsstudio.json is given by the SHA-256 of
            # its bytes, which keeps a failure's message readable.
            function Get-RecordFiles {
                param ([string] $ParentHome)

                $Files = [ordered]@{}
                foreach ($Name in $RecordNames) {
                    $Path = Join-Path $ParentHome $Name
                    $Files[$Name] = if (-not (Test-Path -LiteralPath $Path -PathType Leaf)) {
                        $null
                    }
                    elseif ($Name -eq "vsstudio.json") {
                        "SHA-256 " + [System.Convert]::ToHexString(
                            [System.Security.Cryptography.SHA256]::HashData([System.IO.File]::ReadAllBytes($Path)))
                    }
                    else {
                        [System.IO.File]::ReadAllText($Path)
                    }
                }
                $Files
            }

            function Assert-Succeeded {
                param ($Run, [string] $What)

                if ($Run.ExitCode -ne 0) {
                    throw "$What failed: $($Run.Err)"
                }
            }

            # The record of the 2022 Community alone, by a run that nothing
            # stops.
            $Reference = New-CaseWithInstallations -Installations $RecordCases[1].Installations
            Assert-Succeeded (Invoke-Locator -Case $Reference -Arguments "-VelqPath", $Scripts) "the reference run"
            $NewRecord = Get-RecordFiles -ParentHome $Reference.ParentHome

            # The 2019 Build Tools recorded; then the 2022 Community is all
            # there is, and a directory stands where the record file Blocked
            # goes: no file replaces it and no file removal takes it, for
            # root too. The file inside keeps it from passing for an empty
            # leftover. Gives the case and the earlier record.
            function New-BlockedCase {
                param ([string] $Blocked)

                $Case = New-CaseWithInstallations -Installations $RecordCases[0].Installations
                Assert-Succeeded (Invoke-Locator -Case $Case -Arguments "-VelqPath", $Scripts) "the earlier run"
                $OldRecord = Get-RecordFiles -ParentHome $Case.ParentHome
                Set-Installations -Case $Case -Installations $RecordCases[1].Installations
                $Blocker = Join-Path $Case.ParentHome $Blocked
                Remove-Item -LiteralPath $Blocker
                New-Item -ItemType Directory -Path $Blocker | Out-Null
                Set-Content -LiteralPath (Join-Path $Blocker "held") -Value "held"
                $Case, $OldRecord
            }
        }

        Context "<Blocked>, the <Which>" -ForEach @(
            @{ Blocked = "vsstudio.vcvars_ver.txt"; Which = "first written" }
            @{ Blocked = "vsstudio.msvs_preference.txt"; Which = "third written" }
            @{ Blocked = "vsstudio.json"; Which = "last written before vsstudio.dir.txt" }
        ) {
            BeforeAll {
                $Case, $OldRecord = New-BlockedCase -Blocked $Blocked
                $Run = Invoke-Locator -Case $Case -Arguments "-VelqPath", $Scripts
            }

            It "ends non-zero and leaves no record that counts, or one installation's whole record" {
                $Run.ExitCode | Should -Not -Be 0
                $Left = Get-RecordFiles -ParentHome $Case.ParentHome
                if ($null -ne $Left["vsstudio.dir.txt"]) {
                    ConvertTo-Json -InputObject $Left |
                        Should -BeIn @((ConvertTo-Json -InputObject $OldRecord), (ConvertTo-Json -InputObject $NewRecord)) `
                            -Because "vsstudio.dir.txt names $($Left['vsstudio.dir.txt'])"
                }
            }

            It "records the 2022 Community whole at the next run" {
                Remove-Item -LiteralPath (Join-Path $Case.ParentHome $Blocked) -Recurse
                $Next = Invoke-Locator -Case $Case -Arguments "-VelqPath", $Scripts
                $Next.ExitCode | Should -Be 0 -Because $Next.Err
                ConvertTo-Json -InputObject (Get-RecordFiles -ParentHome $Case.ParentHome) |
                    Should -Be (ConvertTo-Json -InputObject $NewRecord)
                Get-EntryNames -Path $Case.ParentHome | Should -Be (@("PowerShell") + $RecordNames | Sort-Object)
            }
        }

        It "ends non-zero and keeps the rest of the earlier record when vsstudio.dir.txt cannot be removed" {
            $Case, $OldRecord = New-BlockedCase -Blocked "vsstudio.dir.txt"
            $Run = Invoke-Locator -Case $Case -Arguments "-VelqPath", $Scripts
            $Run.ExitCode | Should -Not -Be 0
            $Left = Get-RecordFiles -ParentHome $Case.ParentHome
            foreach ($Name in $RecordNames -ne "vsstudio.dir.txt") {
                $Left[$Name] | Should -Be $OldRecord[$Name] -Because $Name
            }
        }
    }

    It "with -AuditOnly names the installation and changes no file" {
        $Case = New-Case
        Install-StandInVSSetup -ParentHome $Case.ParentHome
        Set-Installations -Case $Case -Installations $RecordCases[0].Installations
        $Old = Join-Path $Case.ParentHome "vsstudio.dir.txt"
        [System.IO.File]::WriteAllText($Old, "C:\earlier")
        $Before = (Get-Item -LiteralPath $Old).LastWriteTimeUtc

        $Run = Invoke-Locator -Case $Case -Arguments "-VelqPath", $Scripts, "-AuditOnly"

        $Run.ExitCode | Should -Be 0 -Because $Run.Err
        Split-Lines $Run.Out | Should -Be @(
            "Configuring VelQ to use the compatible Visual Studio found at: D:\Übersetzer\VS 2019")
        Get-EntryNames -Path $Case.ParentHome | Should -Be @("PowerShell", "vsstudio.dir.txt")
        Get-Content -Raw -LiteralPath $Old | Should -Be "C:\earlier"
        (Get-Item -LiteralPath $Old).LastWriteTimeUtc | Should -Be $Before
    }

    Context "without a compatible installation" {
        BeforeAll {
            $Case = New-CaseWithInstallations -Installations $Incompatible
            $Run = Invoke-Locator -Case $Case -Arguments "-VelqPath", $Scripts
            $Lines = @(Split-Lines $Run.Out)
        }

        It "ends with 1 and writes nothing" {
            $Run.ExitCode | Should -Be 1
            Get-EntryNames -Path $Case.ParentHome | Should -Be @("PowerShell")
        }

        It "dumps every installation between the warnings" {
            $Lines[0] | Should -Be "WARNING: BEGIN Dump all incompatible Visual Studio(s)"
            $Lines | Should -Contain "WARNING: END Dump all incompatible Visual Studio(s)"
            $Dump = $Run.Out.Substring(0, $Run.Out.IndexOf("WARNING: END"))
            foreach ($Path in $Incompatible.InstallationPath) {
                $Dump | Should -BeLike "*`"InstallationPath`": `"$($Path.Replace('\', '\\'))`"*"
            }
        }

        It "advises what to install" {
            Assert-Advice -Lines $Lines -ExpectedComponents $Components
        }
    }

    Context "when no compatible installation can be described" {
        BeforeAll {
            $Case = New-CaseWithInstallations -Installations $Undescribable
            $Run = Invoke-Locator -Case $Case -Arguments "-VelqPath", $Scripts
        }

        It "ends with 1 and writes nothing" {
            $Run.ExitCode | Should -Be 1
            $Run.Out | Should -BeNullOrEmpty
            Get-EntryNames -Path $Case.ParentHome | Should -Be @("PowerShell")
        }

        It "says why each was passed over, newest first" {
            $Said = Join-ErrorLines $Run.Err
            $Reasons = @(
                "C:\VS\2022 without an SDK (Visual Studio 17.8.34330.188): The Visual Studio at C:\VS\2022 without an SDK " +
                "has none of the Windows SDKs 10.0.18362, 10.0.19041, 10.0.22621.0. Add one with the Visual Studio Installer."
                "C:\VS\17.9 (Visual Studio 17.9.34607.119): Visual Studio 17.9 is not yet supported by Ombrix"
                "C:\VS\18 (Visual Studio 18.0.11010.32): Visual Studio 18.0.11010.32 has no known CMake generator"
            )
            $Said | Should -BeLike ("*None of the compatible Visual Studio installations can be used. " +
                "Each was passed over, newest first: - $($Reasons -join ' - ')*")
        }
    }

    It "with -VcpkgCompatibility asks for the English language pack first (exit code <ExitCode>)" -ForEach @(
        @{ Arguments = ""; ExitCode = 1 }
        @{ Arguments = " -ExitCodeIfNotFound 5"; ExitCode = 5 }
    ) {
        $Case = New-Case
        Install-StandInVSSetup -ParentHome $Case.ParentHome
        # Compatible but for the language pack: no VC/Tools/MSVC tree at all.
        Set-Installations -Case $Case -Installations @(
            New-Installation -Path (Join-Path $Case.Dir "VS") -Version "16.11.34601.136" -Packages ([ordered]@{
                    "Microsoft.VisualStudio.Component.VC.Tools.x86.x64"   = "16.11.32406.1"
                    "Microsoft.VisualStudio.Component.Windows10SDK.19041" = "16.10.31205.252"
                }))
        $Command = "Import-Module Machine; Import-VSSetup -TempPath `$env:TEMP; " +
            "Get-CompatibleVisualStudios -ErrorIfNotFound -VcpkgCompatibility$Arguments; exit 0"
        $Environment = @{ PSModulePath = $WindowsModules + [System.IO.Path]::PathSeparator + $env:PSModulePath }
        $Run = Invoke-Pwsh -Arguments "-Command", $Command -Environment ($Case.Environment + $Environment)

        $Run.Err | Should -BeNullOrEmpty
        $Run.ExitCode | Should -Be $ExitCode
        Assert-Advice -Lines @(Split-Lines $Run.Out) -ExpectedComponents $VcpkgComponents
    }

    It "without .velqroot names the <Given> directory and ends non-zero" -ForEach @(
        @{ Given = "given"; Pass = $true }
        @{ Given = "script's own"; Pass = $false }
    ) {
        $Case = New-Case
        Install-StandInVSSetup -ParentHome $Case.ParentHome
        Set-Installations -Case $Case -Installations $RecordCases[1].Installations
        $Copy = Join-Path $Case.Dir "scripts copy"
        Copy-Item -LiteralPath $Scripts -Destination $Copy -Recurse -Force
        Remove-Item -LiteralPath (Join-Path $Copy ".velqroot") -Force

        $Arguments = if ($Pass) { @("-VelqPath", $Copy) } else { @() }
        $Run = Invoke-Pwsh -Arguments (@("-File", (Join-Path $Copy "cache-vsstudio.ps1")) + $Arguments) `
            -Environment $Case.Environment

        $Run.ExitCode | Should -Not -Be 0
        Join-ErrorLines $Run.Err | Should -BeLike "*Could not locate the VelQ scripts. Thought VelqPath was $Copy"
        Get-EntryNames -Path $Case.ParentHome | Should -Be @("PowerShell")
    }
}
