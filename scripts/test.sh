#!/usr/bin/env bash
# Installs what is needed, builds both flavours and runs every test: the
# Windows flavour's under wine first, then the native ones.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" all

(
  source "$root/scripts/wine-env.sh"
  cd "$root/build/windows"
  ctest --output-on-failure --parallel "$jobs" --timeout 300
)

cd "$root/build/native"
ctest --output-on-failure --parallel "$jobs" --timeout 300
