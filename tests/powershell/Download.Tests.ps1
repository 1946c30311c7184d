# Import-VSSetup's download of the VSSetup archive, from an HTTP server on
# the loopback interface that serves small archives: refused without a
# pinned digest and on a wrong one (nothing left behind), expanded into the
# module directory on the right one (the test pins the address and digest
# settings of the Machine module) with the temporary directory it made
# removed, never written through a link planted in the temporary directory,
# and not repeated by a later run.

BeforeAll {
    Import-Module (Join-Path $PSScriptRoot "TestSupport.psm1") -Force
    $env:PSModulePath = $WindowsModules + [System.IO.Path]::PathSeparator + $env:PSModulePath

    # The archives the server offers: the stand-in VSSetup module, one
    # without VSSetup.psm1, and bytes that are no archive.
    $Served = Join-Path $env:VELQ_TEST_SCRATCH "served"
    New-Item -ItemType Directory -Path $Served | Out-Null
    Compress-Archive -Path (Join-Path $StandInVSSetup "*") -DestinationPath (Join-Path $Served "VSSetup.zip")
    $Readme = Join-Path $env:VELQ_TEST_SCRATCH "README.txt"
    Set-Content -LiteralPath $Readme -Value "no module here"
    Compress-Archive -Path $Readme -DestinationPath (Join-Path $Served "empty.zip")
    Set-Content -LiteralPath (Join-Path $Served "broken.zip") -Value "not an archive"

    function Get-Sha256 {
        param ([string] $Name)
        (& sha256sum (Join-Path $Served $Name)).Split(" ")[0]
    }

    $Server = Start-LoopbackServer -Root $Served

    # Imports Machine for a case (its parent home and module directory come
    # from the environment at import) and pins the download settings.
    function Import-MachineFor {
        param ($Case, [string] $Url, [string] $Sha256)

        $env:LOCALAPPDATA = $Case.Environment.LOCALAPPDATA
        Import-Module Machine -Force
        InModuleScope Machine -Parameters @{ Url = $Url; Sha256 = $Sha256 } {
            param ($Url, $Sha256)
            $script:VsSetupArchiveUrl = $Url
            $script:VsSetupArchiveSha256 = $Sha256
        }
    }

    # Every file and directory below a directory, relative to it.
    function Get-Tree {
        param ([string] $Path)

        if (Test-Path -LiteralPath $Path) {
            Get-ChildItem -LiteralPath $Path -Recurse -Force |
                ForEach-Object { [System.IO.Path]::GetRelativePath($Path, $_.FullName) } | Sort-Object
        }
    }
}

AfterAll {
    Stop-LoopbackServer -Server $Server
}

Describe "Import-VSSetup" {
    BeforeEach {
        $Requests = $Server.Requests.Count
    }

    It "refuses to download without a pinned digest" {
        $Case = New-Case
        Import-MachineFor -Case $Case -Url "$($Server.Url)/VSSetup.zip" -Sha256 ""
        $VSSetupPath = Join-Path (Get-ModuleDirectory -ParentHome $Case.ParentHome) "VSSetup"

        { Import-VSSetup -TempPath (Join-Path $Case.Temp "vssetup") } | Should -Throw -ExpectedMessage (
            "No SHA-256 digest is pinned for the VSSetup 2.2.14-87a8a69eef archive, so it is not downloaded. " +
            "Install the VSSetup 2.2.14-87a8a69eef module into $VSSetupPath yourself.")
        $Server.Requests.Count | Should -Be $Requests
        Get-Tree -Path (Join-Path $Case.ParentHome "PowerShell") | Should -BeNullOrEmpty
    }

    It "refuses <Name> and leaves nothing behind" -ForEach @(
        @{ Name = "an archive of another digest"; Archive = "VSSetup.zip"; Pin = "0" * 64
            Message = "The VSSetup archive downloaded from <url> has the SHA-256 digest <actual>, not the pinned <pin>. It was not used."
        }
        @{ Name = "an archive without VSSetup.psm1"; Archive = "empty.zip"; Pin = ""
            Message = "The VSSetup archive downloaded from <url> holds no VSSetup.psm1."
        }
        @{ Name = "bytes that are no archive"; Archive = "broken.zip"; Pin = ""; Message = "*" }
    ) {
        $Case = New-Case
        $Url = "$($Server.Url)/$Archive"
        $Actual = Get-Sha256 $Archive
        if (-not $Pin) {
            $Pin = $Actual
        }
        Import-MachineFor -Case $Case -Url $Url -Sha256 $Pin
        $Temp = Join-Path $Case.Temp "vssetup"

        { Import-VSSetup -TempPath $Temp } | Should -Throw -ExpectedMessage (
            $Message.Replace("<url>", $Url).Replace("<actual>", $Actual.ToUpperInvariant()).Replace("<pin>", $Pin))
        $Server.Requests.Count | Should -Be ($Requests + 1)
        # At most the empty module directory.
        $Deployment = Get-Hex16 (Get-ExpectedDeploymentId)
        Get-Tree -Path (Join-Path $Case.ParentHome "PowerShell") |
            Where-Object { $_ -notin @($Deployment, (Join-Path $Deployment "Modules")) } | Should -BeNullOrEmpty
        Test-Path -LiteralPath $Temp | Should -BeFalse
        InModuleScope Machine { Get-Command Get-VSSetupInstance -ErrorAction SilentlyContinue } | Should -BeNullOrEmpty
    }

    It "writes nothing through <Name> planted where the archive used to go" -ForEach @(
        @{ Name = "a link to a file"; Existing = $true }
        @{ Name = "a link to a missing file"; Existing = $false }
    ) {
        $Case = New-Case
        Import-MachineFor -Case $Case -Url "$($Server.Url)/VSSetup.zip" -Sha256 (Get-Sha256 "VSSetup.zip")
        $Temp = Join-Path $Case.Temp "vssetup"
        New-Item -ItemType Directory -Path $Temp | Out-Null
        $Target = Join-Path $Case.Dir "target.txt"
        if ($Existing) {
            [System.IO.File]::WriteAllText($Target, "the user's own file")
        }
        $null = [System.IO.File]::CreateSymbolicLink((Join-Path $Temp "VSSetup.zip"), $Target)

        Import-VSSetup -TempPath $Temp

        if ($Existing) {
            [System.IO.File]::ReadAllText($Target) | Should -BeExactly "the user's own file"
        }
        else {
            Test-Path -LiteralPath $Target | Should -BeFalse
        }
        Get-Tree -Path $Temp | Should -Be @("VSSetup.zip")
        InModuleScope Machine { (Get-Command Get-VSSetupInstance).Module.Path } |
            Should -BeExactly (Join-Path (Get-ModuleDirectory -ParentHome $Case.ParentHome) "VSSetup" "VSSetup.psm1")
    }

    Context "with the archive's digest pinned" {
        BeforeAll {
            $Case = New-Case
            Import-MachineFor -Case $Case -Url "$($Server.Url)/VSSetup.zip" -Sha256 (Get-Sha256 "VSSetup.zip")
            $Modules = Get-ModuleDirectory -ParentHome $Case.ParentHome
            $Before = $Server.Requests.Count
            Import-VSSetup -TempPath (Join-Path $Case.Temp "vssetup")
        }

        It "downloads the archive once from the address" {
            $Server.Requests.Count | Should -Be ($Before + 1)
            @($Server.Requests)[-1] | Should -BeExactly "GET /VSSetup.zip HTTP/1.1"
        }

        It "expands it into the module directory and imports it from there" {
            Get-Tree -Path $Modules | Should -Be @("VSSetup", (Join-Path "VSSetup" "VSSetup.psm1"))
            InModuleScope Machine { (Get-Command Get-VSSetupInstance).Module.Path } |
                Should -BeExactly (Join-Path $Modules "VSSetup" "VSSetup.psm1")
        }

        It "removes the temporary directory it made" {
            Test-Path -LiteralPath (Join-Path $Case.Temp "vssetup") | Should -BeFalse
            Get-Tree -Path $Case.Temp | Should -BeNullOrEmpty
        }

        It "is found by a later run of the locator, which downloads nothing" {
            Set-Installations -Case $Case -Installations @(
                New-Installation -Path "C:\VS" -Version "17.8.34330.188" -Packages ([ordered]@{
                        "Microsoft.VisualStudio.Component.VC.Tools.x86.x64"    = "17.8.34129.139"
                        "Microsoft.VisualStudio.Component.Windows11SDK.22621" = "17.8.34129.139"
                    }))
            $Run = Invoke-Locator -Case $Case -Arguments "-VelqPath", $Scripts
            $Run.ExitCode | Should -Be 0 -Because $Run.Err
            Get-Content -Raw -LiteralPath (Join-Path $Case.ParentHome "vsstudio.dir.txt") | Should -BeExactly "C:\VS"
            $Server.Requests.Count | Should -Be ($Before + 1)
        }
    }
}

Describe "cache-vsstudio.ps1 without VSSetup" {
    It "creates the parent home, refuses the download and ends non-zero with the reason" {
        $Case = New-Case
        $Run = Invoke-Locator -Case $Case -Arguments "-VelqPath", $Scripts
        $Run.ExitCode | Should -Not -Be 0
        Join-ErrorLines $Run.Err | Should -BeLike ("*No SHA-256 digest is pinned for the VSSetup 2.2.14-87a8a69eef archive, " +
            "so it is not downloaded. Install the VSSetup 2.2.14-87a8a69eef module into " +
            "$(Join-Path (Get-ModuleDirectory -ParentHome $Case.ParentHome) 'VSSetup') yourself.")
        Test-Path -LiteralPath $Case.ParentHome -PathType Container | Should -BeTrue
        Get-EntryNames -Path $Case.ParentHome | Should -BeNullOrEmpty
    }
}
