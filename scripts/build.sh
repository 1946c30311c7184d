#!/usr/bin/env bash
# Configures and builds the project: `native` (default), `windows` (mingw-w64
# cross build) or `all`. Build directories: build/native, build/windows.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"

build() {
  local flavour="$1"; shift
  local dir="$root/build/$flavour"
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  fi
  cmake --build "$dir" --parallel "$jobs"
}

case "${1:-native}" in
  native) build native ;;
  windows) build windows -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" ;;
  all)
    build native
    build windows -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake"
    ;;
  *) echo "usage: $0 [native|windows|all]" >&2; exit 2 ;;
esac
