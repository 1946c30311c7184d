#!/usr/bin/env bash
# Installs every Debian package that the build and the tests need.
# Idempotent: packages already installed are skipped, and apt is touched
# only when something is missing. Works as root on a fresh machine.
set -euo pipefail

packages=(
  # build
  g++ cmake ninja-build make pkg-config
  libcli11-dev libfmt-dev libmd-dev googletest
  # Windows cross build and its test runner
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine64
  # real programs the tests run
  ocaml-nox dash git shellcheck inotify-tools
  # the real opam the opam root and switch scripts are tested against
  opam
  # benchmarks
  hyperfine
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi

export DEBIAN_FRONTEND=noninteractive
echo "setup: installing ${missing[*]}" >&2
if ! "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null 2>&1; then
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
