#!/usr/bin/env bash
# Installs what is needed, builds both flavours and runs every test: the
# Windows flavour's under wine first, then every fuzz target for a short
# while, then the native tests. All run even when one fails; the exit status
# says whether all passed. The
# programs are also built in the Release configuration, which must build
# without warnings as well (its tests are those of the other builds).
# shellcheck disable=SC2154 # variables set by the sourced scripts/wine-env.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" all
bash "$root/scripts/build.sh" release

status=0
(
  source "$root/scripts/wine-env.sh"
  # No wine process outlives the tests, whatever happened to them: a
  # lingering wineserver would keep CI waiting.
  trap '"$wineserver" -k 2>/dev/null || true' EXIT
  cd "$root/build/windows"
  ctest --output-on-failure --parallel "$jobs" --timeout 300
) || status=1

# A failing input is kept under build/fuzz/crashes/.
VELQ_FUZZ_JOBS=2 bash "$root/scripts/fuzz.sh" 15 || status=1

(
  cd "$root/build/native"
  ctest --output-on-failure --parallel "$jobs" --timeout 300
) || status=1

exit "$status"
