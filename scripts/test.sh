#!/usr/bin/env bash
# Installs what is needed, checks that every project C++ file is formatted
# as .clang-format says, builds the native flavour in the Release
# configuration (the programs as users get them, which must build without
# warnings) and the Windows flavour, both with their tests, and runs every
# test: the Windows flavour's under wine first, then every fuzz target for a
# short while, then the native tests (the one real compiler build among
# them). The checks and tests all run even when one fails; the exit status
# says whether all passed. Each stage's wall time is printed as "test.sh: STAGE took N s"
# (bench/ci_time.sh reads them).
# shellcheck disable=SC2154 # variables set by the sourced scripts/wine-env.sh
# shellcheck disable=SC2317,SC2031 # the functions run through `stage`; wine-env.sh only reads root
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"

# stage NAME COMMAND...: runs the command and reports how long it took.
stage() {
  local name=$1 start=$SECONDS status=0
  shift
  "$@" || status=$?
  echo "test.sh: $name took $((SECONDS - start)) s" >&2
  return "$status"
}

# Every project .cpp and .hpp (the files git tracks: nothing generated, no
# third-party code) as the repository's .clang-format lays it out, judged by
# Debian 12's clang-format under its versioned name, so that another
# version's layout rules never decide. Reads the sources only.
format_check() (
  cd "$root"
  git ls-files -z -- '*.cpp' '*.hpp' | xargs -0 clang-format-14 --dry-run -Werror
)

windows_tests() {
  (
    source "$root/scripts/wine-env.sh" "$root/build/windows"
    # No wine process outlives the tests, whatever happened to them: a
    # lingering wineserver would keep CI waiting.
    trap '"$wineserver" -k 2>/dev/null || true' EXIT
    cd "$root/build/windows"
    # On a busy machine wine now and then fails to start a process
    # ("Internal error" from CreateProcess) that starts at the next try: a
    # test program that fails runs once more, so only a fault that repeats
    # fails the stage. Each retry is listed in the output.
    ctest --output-on-failure --parallel "$jobs" --timeout 300 --repeat until-pass:2
  )
}

native_tests() {
  (cd "$root/build/release" && ctest --output-on-failure --parallel "$jobs" --timeout 300)
}

stage setup bash "$root/scripts/setup.sh"
status=0
stage format format_check || status=1
stage native-build bash "$root/scripts/build.sh" release
stage windows-build bash "$root/scripts/build.sh" windows

stage windows-tests windows_tests || status=1
# A failing input is kept under build/fuzz/crashes/.
stage fuzz env VELQ_FUZZ_JOBS=2 bash "$root/scripts/fuzz.sh" 15 || status=1
stage native-tests native_tests || status=1
exit "$status"
