#!/usr/bin/env bash
# powershell-parse.sh PARSER_DIR DIR: the PowerShell parser check of every
# PowerShell file below DIR (see powershell-parse.mjs). Skips (77) when Node.js
# or the parser that scripts/setup.sh installs into PARSER_DIR is missing.
set -euo pipefail
parser=$1
dir=$2
if ! command -v node >/dev/null 2>&1; then
  echo "SKIP: no Node.js to run the PowerShell parser (scripts/setup.sh installs it)"
  exit 77
fi
for f in node_modules/web-tree-sitter/tree-sitter.js \
  node_modules/tree-sitter-powershell/tree-sitter-powershell.wasm; do
  if [ ! -f "$parser/$f" ]; then
    echo "SKIP: the PowerShell parser is not installed in $parser (scripts/setup.sh installs it)"
    exit 77
  fi
done
exec node "$(dirname "$0")/powershell-parse.mjs" "$parser" "$dir"
