#!/usr/bin/env bash
# The Visual Studio locator's requirements and pure helpers, checked without
# PowerShell: the constants and tables that Machine.psm1 carries against the
# expected ones, and every digest the modules state (the examples of
# Get-Sha256Hex16OfText, the deployment id and its hash) against sha256sum.
# velq-test-shells: bash
. "$VELQ_SOURCE_DIR/tests/scripts/lib/harness.sh"

windows=$SCRIPTS_TREE/vendor/pkgrt/src/windows
machine=$windows/Machine/Machine.psm1
deployment_hash=$windows/DeploymentHash/DeploymentHash.psm1

# hex16 TEXT: the first 16 upper-case hexadecimal digits of the SHA-256
# digest of TEXT in UTF-8.
hex16() { printf '%s' "$1" | sha256sum | cut -c1-16 | tr a-f A-F; }

# assigned NAME: the right-hand side of "$NAME = ..." in Machine.psm1; for a
# multi-line @( ) or @{ }, its inner lines joined with spaces.
assigned() {
  awk -v name="$1" '
    collecting { if ($0 ~ /^[)}]/) { print text; exit } text = text " " $0; next }
    index($0, "$" name " = ") == 1 {
      text = substr($0, length(name) + 5)
      if (text ~ /^@[({]$/) { collecting = 1; text = ""; next }
      print text; exit
    }' "$machine"
}
# The quoted texts of stdin, in order, separated by spaces.
strings_of() { grep -o '"[^"]*"' | tr -d '"' | paste -sd' ' -; }
# The KEY = VALUE pairs of a table on stdin as KEY=VALUE, separated by spaces.
table_of() { sed -E 's/"//g; s/ *= */=/g; s/^ +//; s/ +/ /g; s/ $//'; }

case_begin requirements
while IFS='|' read -r name expected; do
  check_eq "$expected" "$(assigned "$name" | strings_of)" "$name"
done <<'TABLE'
Windows10SdkTriples|10.0.18362 10.0.19041
Windows11SdkTriples|10.0.22621.0
VsVerMin|14.0.25420.10
VsDescribeVerMin|Visual Studio 2015 Update 3 or later
VsSetupVer|2.2.14-87a8a69eef
VcVarsVerCandidates|14.26 14.25 14.29 14.38
VcToolsComponent|Microsoft.VisualStudio.Component.VC.Tools.x86.x64
VsBuildToolsMajorVer|16
VsProductLangs|Cs-cz De-de En-us Es-es Fr-fr It-it Ja-jp Ko-kr Pl-pl Pt-br Ru-ru Tr-tr Zh-cn Zh-tw
TABLE

case_begin tables
while IFS='|' read -r name expected; do
  check_eq "$expected" "$(assigned "$name" | table_of)" "$name"
done <<'TABLE'
VsVerToVcVarsVer|16.5=14.25 16.6=14.26 16.11=14.29 17.8=14.38
VsVerToUnverifiedVcVarsVer|16.4=14.24 16.7=14.27 16.8=14.28 16.9=14.28 17.0=14.3 17.2=14.3 17.3=14.3
VsMajorToYear|8=2005 9=2008 10=2010 11=2012 12=2013 14=2015 15=2017 16=2019 17=2022
TABLE

case_begin Get-Sha256Hex16OfText
# Each example is a call with -Text "..." followed by a line with the digest.
examples=""
while IFS='|' read -r text digest; do
  examples="${examples}[$text]"
  check_eq "$(hex16 "$text")" "$digest" "digest of [$text]"
done < <(awk '
  /Get-Sha256Hex16OfText -Text "/ {
    match($0, /"[^"]*"/); text = substr($0, RSTART + 1, RLENGTH - 2)
    getline; gsub(/ /, ""); print text "|" $0
  }' "$deployment_hash")
check_contains "$examples" "[]" "an example of the empty text"
check_contains "$examples" "[Zürich]" "an example beyond ASCII"

case_begin deployment id
w11=$(assigned Windows11SdkTriples | strings_of | tr ' ' ',')
w10=$(assigned Windows10SdkTriples | strings_of | tr ' ' ',')
id="winsdk11-$(hex16 "$w11");winsdk10-$(hex16 "$w10");vsvermin-14.0.25420.10"
id="$id;vssetup-2.2.14-87a8a69eef;vscomp-$(hex16 "")"
hash=$(hex16 "$id")
check_eq "$id" "$(sed -n 's/^ *\(winsdk11-.*\)$/\1/p' "$machine")" "documented deployment id"
check_eq "$hash" "$(sed -n 's/.*its hash \([0-9A-F]*\) names.*/\1/p' "$machine")" \
  "documented deployment hash"
check_eq "$hash" "$(sed -n 's/.*\\PowerShell\\\([0-9A-F]*\)\\Modules.*/\1/p' "$machine")" \
  "documented module directory"

finish
