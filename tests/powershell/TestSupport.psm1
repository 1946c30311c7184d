<#
.SYNOPSIS
    What the Pester files of the Visual Studio locator share: the extracted
    scripts, fresh case directories, runs of pwsh as a user starts it,
    installations for the stand-in VSSetup module, digests computed by
    sha256sum, and an HTTP server on the loopback interface.
#>

$ErrorActionPreference = "Stop"

$Scripts = $env:VELQ_TEST_SCRIPTS
$Locator = Join-Path $Scripts "cache-vsstudio.ps1"
$WindowsModules = Join-Path $Scripts "vendor" "pkgrt" "src" "windows"
$StandInVSSetup = Join-Path $env:VELQ_TEST_STAND_INS "VSSetup"
$RecordNames = @(
    "vsstudio.dir.txt", "vsstudio.vcvars_ver.txt", "vsstudio.winsdk.txt",
    "vsstudio.msvs_preference.txt", "vsstudio.cmake_generator.txt", "vsstudio.json"
)

# The first 16 upper-case hexadecimal digits of the SHA-256 digest of the
# text's UTF-8 bytes, as sha256sum computes it.
function Get-Hex16 {
    param (
        [Parameter(Mandatory = $true)]
        [AllowEmptyString()]
        [string]
        $Text
    )

    $Line = & bash -c 'printf %s "$1" | sha256sum' hex16 $Text
    if ($LASTEXITCODE -ne 0) {
        throw "sha256sum failed"
    }
    $Line.Substring(0, 16).ToUpperInvariant()
}

# The deployment id of the locator's requirements, built from the
# requirements themselves.
function Get-ExpectedDeploymentId {
    "winsdk11-$(Get-Hex16 '10.0.22621.0')" +
    ";winsdk10-$(Get-Hex16 '10.0.18362,10.0.19041')" +
    ";vsvermin-14.0.25420.10" +
    ";vssetup-2.2.14-87a8a69eef" +
    ";vscomp-$(Get-Hex16 '')"
}

# Where the locator looks for VSSetup below a parent home.
function Get-ModuleDirectory {
    param (
        [Parameter(Mandatory = $true)]
        [string]
        $ParentHome
    )

    Join-Path $ParentHome "PowerShell" (Get-Hex16 (Get-ExpectedDeploymentId)) "Modules"
}

# A fresh case: its directory, an empty LOCALAPPDATA whose parent home is
# Programs/VelQ, a TEMP, and the file of installations the stand-in reads.
# Environment holds what a run of pwsh gets on top of the test's own. The
# paths hold spaces, as a user's often do.
function New-Case {
    $Dir = Join-Path $env:VELQ_TEST_SCRATCH ("case " + [guid]::NewGuid().ToString("N").Substring(0, 12))
    foreach ($Sub in "Local AppData", "tmp") {
        New-Item -ItemType Directory -Path (Join-Path $Dir $Sub) | Out-Null
    }
    $LocalAppData = Join-Path $Dir "Local AppData"
    $Instances = Join-Path $Dir "instances.json"
    [PSCustomObject]@{
        Dir         = $Dir
        ParentHome  = Join-Path $LocalAppData "Programs" "VelQ"
        Temp        = Join-Path $Dir "tmp"
        Instances   = $Instances
        Environment = @{
            LOCALAPPDATA           = $LocalAppData
            TEMP                   = Join-Path $Dir "tmp"
            VELQ_TEST_VS_INSTANCES = $Instances
        }
    }
}

# Puts the stand-in VSSetup module into the module directory of a parent
# home, where the locator finds it and downloads nothing.
function Install-StandInVSSetup {
    param (
        [Parameter(Mandatory = $true)]
        [string]
        $ParentHome
    )

    $Modules = Get-ModuleDirectory -ParentHome $ParentHome
    New-Item -ItemType Directory -Path $Modules -Force | Out-Null
    Copy-Item -LiteralPath $StandInVSSetup -Destination $Modules -Recurse
}

# An installation as the stand-in VSSetup reads it. Packages: an ordered
# table of package id to version.
function New-Installation {
    param (
        [Parameter(Mandatory = $true)]
        [string]
        $Path,

        [Parameter(Mandatory = $true)]
        [string]
        $Version,

        [string]
        $InstallDate = "2024-01-01T00:00:00Z",

        [string]
        $Product = "Microsoft.VisualStudio.Product.Community",

        [System.Collections.IDictionary]
        $Packages = @{}
    )

    [ordered]@{
        InstanceId          = [guid]::NewGuid().ToString("N").Substring(0, 8)
        DisplayName         = "Visual Studio $Version"
        InstallationPath    = $Path
        InstallationVersion = $Version
        InstallDate         = $InstallDate
        Product             = $Product
        Packages            = @($Packages.Keys | ForEach-Object { [ordered]@{ Id = $_; Version = $Packages[$_] } })
    }
}

# Writes the installations the stand-in VSSetup of a case gives.
function Set-Installations {
    param (
        [Parameter(Mandatory = $true)]
        $Case,

        [AllowEmptyCollection()]
        [object[]]
        $Installations = @()
    )

    $Json = ConvertTo-Json -InputObject @($Installations) -Depth 5
    [System.IO.File]::WriteAllText($Case.Instances, $Json)
}

# A fresh case with the stand-in VSSetup in place, giving these
# installations.
function New-CaseWithInstallations {
    param (
        [AllowEmptyCollection()]
        [object[]]
        $Installations = @()
    )

    $Case = New-Case
    Install-StandInVSSetup -ParentHome $Case.ParentHome
    Set-Installations -Case $Case -Installations $Installations
    $Case
}

# Runs pwsh (the one first on PATH) with the arguments, the test's own
# environment changed by Environment (a null value removes a variable), and
# an empty standard input. Gives Out, Err and ExitCode.
function Invoke-Pwsh {
    param (
        [Parameter(Mandatory = $true)]
        [string[]]
        $Arguments,

        [System.Collections.IDictionary]
        $Environment = @{}
    )

    $StartInfo = [System.Diagnostics.ProcessStartInfo]::new("pwsh")
    foreach ($Argument in @("-NoProfile", "-NonInteractive") + $Arguments) {
        $StartInfo.ArgumentList.Add($Argument)
    }
    foreach ($Name in $Environment.Keys) {
        if ($null -eq $Environment[$Name]) {
            $StartInfo.Environment.Remove($Name) | Out-Null
        }
        else {
            $StartInfo.Environment[$Name] = $Environment[$Name]
        }
    }
    $StartInfo.UseShellExecute = $false
    $StartInfo.RedirectStandardInput = $true
    $StartInfo.RedirectStandardOutput = $true
    $StartInfo.RedirectStandardError = $true
    $Process = [System.Diagnostics.Process]::Start($StartInfo)
    $Process.StandardInput.Close()
    $ErrorText = $Process.StandardError.ReadToEndAsync()
    $OutputText = $Process.StandardOutput.ReadToEnd()
    $Process.WaitForExit()
    [PSCustomObject]@{
        Out      = $OutputText
        Err      = $ErrorText.Result
        ExitCode = $Process.ExitCode
    }
}

# Runs the extracted cache-vsstudio.ps1 as the batch entry does (-File),
# with the case's environment and the arguments.
function Invoke-Locator {
    param (
        [Parameter(Mandatory = $true)]
        $Case,

        [string[]]
        $Arguments = @()
    )

    Invoke-Pwsh -Arguments (@("-File", $Locator) + $Arguments) -Environment $Case.Environment
}

# The lines of a text, without the line ends.
function Split-Lines {
    param (
        [AllowEmptyString()]
        [string]
        $Text
    )

    $Lines = @($Text -split "\r?\n")
    if ($Lines[-1] -eq "") {
        $Lines | Select-Object -SkipLast 1
    }
    else {
        $Lines
    }
}

# The error output of pwsh on one line: pwsh shows an error's message on
# lines of their own that start with "|", broken at spaces.
function Join-ErrorLines {
    param (
        [AllowEmptyString()]
        [string]
        $Text
    )

    (@(Split-Lines $Text) | ForEach-Object { $_ -replace "^\s*(\|\s?)?", "" }) -join " "
}

# The names of the entries of a directory, sorted (none when it is
# missing).
function Get-EntryNames {
    param (
        [Parameter(Mandatory = $true)]
        [string]
        $Path
    )

    if (Test-Path -LiteralPath $Path) {
        Get-ChildItem -LiteralPath $Path -Force | ForEach-Object { $_.Name } | Sort-Object
    }
}

# An HTTP/1.1 server on 127.0.0.1 with an ephemeral port that serves the
# files of Root by name (404 for anything else) and keeps each request line
# in Requests. Url is its address.
function Start-LoopbackServer {
    param (
        [Parameter(Mandatory = $true)]
        [string]
        $Root
    )

    $Listener = [System.Net.Sockets.TcpListener]::new([System.Net.IPAddress]::Loopback, 0)
    $Listener.Start()
    $Requests = [System.Collections.Concurrent.ConcurrentQueue[string]]::new()
    $Shell = [powershell]::Create()
    $null = $Shell.AddScript({
            param ($Listener, $Root, $Requests)
            while ($true) {
                try {
                    $Client = $Listener.AcceptTcpClient()
                }
                catch {
                    return
                }
                try {
                    $Stream = $Client.GetStream()
                    $Reader = [System.IO.StreamReader]::new($Stream, [System.Text.Encoding]::ASCII, $false, 1024, $true)
                    $RequestLine = $Reader.ReadLine()
                    while ($Reader.ReadLine()) { }
                    $Requests.Enqueue($RequestLine)
                    $Name = ([string] $RequestLine -split " ")[1] -replace "^/", ""
                    $File = Join-Path $Root $Name
                    if ($Name -and $Name -notmatch "[/\\]" -and (Test-Path -LiteralPath $File -PathType Leaf)) {
                        $Status = "200 OK"
                        $Body = [System.IO.File]::ReadAllBytes($File)
                    }
                    else {
                        $Status = "404 Not Found"
                        $Body = [byte[]]::new(0)
                    }
                    $Head = [System.Text.Encoding]::ASCII.GetBytes(
                        "HTTP/1.1 $Status`r`nContent-Type: application/octet-stream`r`n" +
                        "Content-Length: $($Body.Length)`r`nConnection: close`r`n`r`n")
                    $Stream.Write($Head, 0, $Head.Length)
                    $Stream.Write($Body, 0, $Body.Length)
                    $Stream.Flush()
                }
                catch {
                }
                finally {
                    $Client.Dispose()
                }
            }
        }).AddArgument($Listener).AddArgument($Root).AddArgument($Requests)
    $Handle = $Shell.BeginInvoke()
    [PSCustomObject]@{
        Url      = "http://127.0.0.1:$($Listener.LocalEndpoint.Port)"
        Requests = $Requests
        Listener = $Listener
        Shell    = $Shell
        Handle   = $Handle
    }
}

function Stop-LoopbackServer {
    param (
        [Parameter(Mandatory = $true)]
        $Server
    )

    $Server.Listener.Stop()
    $null = $Server.Handle.AsyncWaitHandle.WaitOne(10000)
    $Server.Shell.Dispose()
}

Export-ModuleMember -Function * -Variable Scripts, Locator, WindowsModules, StandInVSSetup, RecordNames
