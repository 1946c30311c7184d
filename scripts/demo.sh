#!/usr/bin/env bash
# Installs what is needed, builds the programs and runs them on a small
# embedded example.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" native
bin="$root/build/native/bin"

demo="$(mktemp -d)"
trap 'rm -rf "$demo"' EXIT

echo "== velq-confdir (ProgramData=C:\\ProgramData)"
ProgramData='C:\ProgramData' "$bin/velq-confdir"

echo "== velq version"
"$bin/velq" version
echo "== velq --help"
"$bin/velq" --help
