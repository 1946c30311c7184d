<#
.SYNOPSIS
    Stand-in for Microsoft's VSSetup module: the installations of a JSON file
    named by VELQ_TEST_VS_INSTANCES (none without it), shaped like the
    instances VSSetup gives (typed versions and dates, the product and the
    packages with their Id and Version), and the selection by product,
    required packages and version range.
#>

function ConvertTo-Package {
    param ($Package, [string] $Type)

    [PSCustomObject]@{
        Id          = [string] $Package.Id
        Version     = [version] $Package.Version
        Type        = $Type
        Chip        = $null
        Branch      = $null
        IsExtension = $false
    }
}

function Get-VSSetupInstance {
    [CmdletBinding()]
    param ()

    if (-not $env:VELQ_TEST_VS_INSTANCES) {
        return
    }
    $Json = [System.IO.File]::ReadAllText($env:VELQ_TEST_VS_INSTANCES)
    foreach ($Entry in @(ConvertFrom-Json -InputObject $Json)) {
        $Product = ConvertTo-Package -Package ([PSCustomObject]@{
                Id = $Entry.Product; Version = $Entry.InstallationVersion
            }) -Type "Product"
        [PSCustomObject]@{
            PSTypeName          = "Microsoft.VisualStudio.Setup.Instance"
            InstanceId          = [string] $Entry.InstanceId
            DisplayName         = [string] $Entry.DisplayName
            InstallationName    = "VisualStudio/$($Entry.InstallationVersion)"
            InstallationPath    = [string] $Entry.InstallationPath
            InstallationVersion = [version] $Entry.InstallationVersion
            InstallDate         = [datetime] $Entry.InstallDate
            State               = "Complete"
            IsComplete          = $true
            IsLaunchable        = $true
            Product             = $Product
            Packages            = @(@($Product) + @($Entry.Packages | ForEach-Object {
                        ConvertTo-Package -Package $_ -Type "Component"
                    }))
        }
    }
}

# A version range of VSSetup's form: "[min,)", "[min,max)" or "[min,max]".
function Test-InVersionRange {
    param ([version] $Version, [string] $Range)

    if ($Range -notmatch '^\[([0-9.]+),([0-9.]*)([\])])$') {
        throw "Select-VSSetupInstance stand-in: unsupported version range $Range"
    }
    if ($Version -lt [version] $Matches[1]) {
        return $false
    }
    if ($Matches[2]) {
        $Max = [version] $Matches[2]
        if ($Matches[3] -eq ')' -and $Version -ge $Max) { return $false }
        if ($Matches[3] -eq ']' -and $Version -gt $Max) { return $false }
    }
    return $true
}

function Select-VSSetupInstance {
    [CmdletBinding()]
    param (
        [Parameter(ValueFromPipeline = $true)]
        [PSObject[]]
        $Instance,

        [string[]]
        $Product = @(
            "Microsoft.VisualStudio.Product.Enterprise",
            "Microsoft.VisualStudio.Product.Professional",
            "Microsoft.VisualStudio.Product.Community"
        ),

        [string[]]
        $Require = @(),

        [string]
        $Version
    )

    process {
        foreach ($Candidate in $Instance) {
            if (-not ($Product | Where-Object { $Candidate.Product.Id -like $_ })) { continue }
            $Ids = @($Candidate.Packages | ForEach-Object { $_.Id })
            if ($Require | Where-Object { $Ids -notcontains $_ }) { continue }
            if ($Version -and -not (Test-InVersionRange -Version $Candidate.InstallationVersion -Range $Version)) {
                continue
            }
            $Candidate
        }
    }
}

Export-ModuleMember -Function Get-VSSetupInstance, Select-VSSetupInstance
