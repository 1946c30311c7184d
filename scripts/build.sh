#!/usr/bin/env bash
# Configures and builds the project: `native` (default), `windows` (mingw-w64
# cross build), `release` (native Release build of the programs, without the
# tests) or `all` (native and windows). Build directories: build/native,
# build/windows, build/release (the presets of CMakePresets.json name the
# same configurations). Warnings in the project's code are errors here.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"

build() {
  local flavour="$1"; shift
  local dir="$root/build/$flavour"
  # Configured on every run, so that a build directory made before an option
  # existed gets it too; an unchanged configuration rebuilds nothing.
  cmake -S "$root" -B "$dir" -G Ninja -DVELQ_WARNINGS_AS_ERRORS=ON "$@" >/dev/null
  cmake --build "$dir" --parallel "$jobs"
}

windows_toolchain="-DCMAKE_TOOLCHAIN_FILE=$root/cmake/toolchain-mingw64.cmake"

case "${1:-native}" in
  native) build native -DCMAKE_BUILD_TYPE=RelWithDebInfo ;;
  windows) build windows -DCMAKE_BUILD_TYPE=RelWithDebInfo "$windows_toolchain" ;;
  release) build release -DCMAKE_BUILD_TYPE=Release -DVELQ_BUILD_TESTS=OFF ;;
  all)
    build native -DCMAKE_BUILD_TYPE=RelWithDebInfo
    build windows -DCMAKE_BUILD_TYPE=RelWithDebInfo "$windows_toolchain"
    ;;
  *) echo "usage: $0 [native|windows|release|all]" >&2; exit 2 ;;
esac
