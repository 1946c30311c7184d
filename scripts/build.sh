#!/usr/bin/env bash
# Configures and builds the project, with its tests, in one of three
# configurations (the presets of CMakePresets.json name the same):
#   native    build/native, RelWithDebInfo (the developers' build: debugging
#             information for gdb)
#   release   build/release, Release: the programs as users get them, and
#             the native tests run on them (what CI builds)
#   windows   build/windows, Release, the mingw-w64 cross build
#   all       native and windows
# Warnings in the project's code are errors here.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"

# build FLAVOUR [CMAKE ARGS...] [-- TARGETS...]
build() {
  local flavour="$1"; shift
  local dir="$root/build/$flavour" args=() targets=()
  while [ "$#" -gt 0 ] && [ "$1" != -- ]; do args+=("$1"); shift; done
  [ "$#" -gt 0 ] && shift
  targets=("$@")
  # Configured on every run, so that a build directory made before an option
  # existed gets it too; an unchanged configuration rebuilds nothing.
  cmake -S "$root" -B "$dir" -G Ninja -DVELQ_WARNINGS_AS_ERRORS=ON "${args[@]}" >/dev/null
  cmake --build "$dir" --parallel "$jobs" ${targets[@]+--target "${targets[@]}"}
}

windows_toolchain="-DCMAKE_TOOLCHAIN_FILE=$root/cmake/toolchain-mingw64.cmake"

flavour="${1:-native}"
[ "$#" -gt 0 ] && shift
# Further arguments name the targets to build (default: all).
case "$flavour" in
  native) build native -DCMAKE_BUILD_TYPE=RelWithDebInfo -- "$@" ;;
  release) build release -DCMAKE_BUILD_TYPE=Release -DVELQ_BUILD_TESTS=ON -- "$@" ;;
  windows) build windows -DCMAKE_BUILD_TYPE=Release "$windows_toolchain" -- "$@" ;;
  all)
    build native -DCMAKE_BUILD_TYPE=RelWithDebInfo
    build windows -DCMAKE_BUILD_TYPE=Release "$windows_toolchain"
    ;;
  *) echo "usage: $0 [native|release|windows|all] [TARGET...]" >&2; exit 2 ;;
esac
