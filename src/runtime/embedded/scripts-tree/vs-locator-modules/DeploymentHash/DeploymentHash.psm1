<#
.SYNOPSIS
    Short SHA-256 digests of texts, used to name deployment directories.
#>

function Get-Sha256Hex16OfText {
    <#
    .SYNOPSIS
        The first 16 upper-case hexadecimal digits of the SHA-256 digest of a
        text, as a default text writer writes it (UTF-8, no byte-order mark).
    .EXAMPLE
        Get-Sha256Hex16OfText -Text ""
        E3B0C44298FC1C14
    .EXAMPLE
        Get-Sha256Hex16OfText -Text "10.0.18362,10.0.19041"
        D08A913EE801CC44
    .EXAMPLE
        Get-Sha256Hex16OfText -Text "Zürich"
        4251685E06CAB635
    #>
    [CmdletBinding()]
    param (
        [Parameter(Mandatory = $true)]
        [AllowEmptyString()]
        [string]
        $Text
    )

    $Stream = New-Object System.IO.MemoryStream
    $Writer = New-Object System.IO.StreamWriter -ArgumentList $Stream
    try {
        $Writer.Write($Text)
        $Writer.Flush()
        $Stream.Position = 0
        (Get-FileHash -InputStream $Stream -Algorithm SHA256).Hash.Substring(0, 16)
    }
    finally {
        $Writer.Dispose()
    }
}

Export-ModuleMember -Function Get-Sha256Hex16OfText
