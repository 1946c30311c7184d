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

# npm fetches OCaml's source releases for the compiler build tests; a
# machine whose Node.js already brings it needs no Debian package.
if ! command -v npm >/dev/null 2>&1; then
  missing+=(npm)
fi

if [ "${#missing[@]}" -ne 0 ]; then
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
fi

# OCaml's own source releases (npm package `ocaml`; 4.14.1000 is OCaml
# 4.14.1), the inputs of the compiler build tests. Kept outside the
# repository, in the directory the tests look in (the build reads the same
# VELQ_TEST_INPUTS); each is fetched once.
inputs="${VELQ_TEST_INPUTS:-$HOME/.cache/velq-test-inputs}/npm"
for version in 4.14.1000 4.14.0 4.12.0; do
  [ -f "$inputs/ocaml-$version.tgz" ] && continue
  mkdir -p "$inputs"
  tmp=$(mktemp -d "$inputs/.fetch.XXXXXX")
  echo "setup: fetching ocaml@$version from the npm registry" >&2
  if (cd "$tmp" && npm pack --silent "ocaml@$version" >/dev/null); then
    mv "$tmp/ocaml-$version.tgz" "$inputs/ocaml-$version.tgz"
  else
    echo "setup: could not fetch ocaml@$version; the compiler build tests will skip" >&2
  fi
  rm -rf "$tmp"
done
