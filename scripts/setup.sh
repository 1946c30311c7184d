#!/usr/bin/env bash
# Installs every Debian package that the build and the tests need, then the
# test inputs from the npm registry and one source package from Debian's
# archive (into a cache directory outside the repository). Idempotent: what
# is installed already is skipped, and apt is touched only when something is
# missing. Works as root on a fresh machine.
set -euo pipefail

packages=(
  # build (ccache: a build of sources compiled before, in any clone, reuses
  # the objects)
  g++ cmake ninja-build make pkg-config ccache
  libcli11-dev libfmt-dev libmd-dev googletest
  # Windows cross build and its test runner
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine64
  # real programs the tests run
  ocaml-nox dash git shellcheck inotify-tools curl
  # the real opam the opam root and switch scripts are tested against
  opam
  # OCaml's usual tools, which users of the system have installed: the
  # launcher's dispatch treats ocamlfind and dune specially, so the suite runs
  # with both present on PATH to prove no test depends on their absence
  ocaml-findlib ocaml-dune
  # the formatting check of scripts/test.sh (Debian 12's clang-format,
  # named by its version so that the check's judge stays the same)
  clang-format-14
  # benchmarks
  hyperfine
  # fuzzing (scripts/fuzz.sh): clang 16 builds the code (older clang cannot
  # read libstdc++'s <expected>), its compiler-rt holds libFuzzer and the
  # sanitizers
  clang-16 libclang-rt-16-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# The npm client fetches the test inputs below; some Node.js builds carry
# their own, Debian's comes as a package of its own.
if ! command -v npm >/dev/null 2>&1; then
  missing+=(npm)
fi

if [ "${#missing[@]}" -gt 0 ]; then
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

# Test inputs, outside the repository (the build reads the same default).
inputs="${VELQ_TEST_INPUTS_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/velq-test-inputs}"

# A PowerShell parser for the check of the embedded PowerShell scripts:
# tree-sitter's PowerShell grammar, run by tree-sitter's WebAssembly runtime
# (no native build). Installed into a fresh directory moved into place, so
# that an interrupted install is redone.
parser="$inputs/powershell-parser"
parser_packages=(web-tree-sitter@0.25.10 tree-sitter-powershell@0.26.4)
if [ "$(cat "$parser/installed.txt" 2>/dev/null)" != "${parser_packages[*]}" ]; then
  echo "setup: installing ${parser_packages[*]} into $parser" >&2
  mkdir -p "$inputs"
  staging=$(mktemp -d "$inputs/powershell-parser.XXXXXX")
  if ! npm install --prefix "$staging" --ignore-scripts --no-audit --no-fund --loglevel=error \
    "${parser_packages[@]}" >/dev/null; then
    rm -rf "$staging"
    echo "setup: could not install ${parser_packages[*]}" >&2
    exit 1
  fi
  chmod 755 "$staging"
  printf '%s' "${parser_packages[*]}" >"$staging/installed.txt"
  rm -rf "$parser"
  mv "$staging" "$parser"
fi

# OCaml's own source releases (npm package `ocaml`; 4.14.1000 is OCaml
# 4.14.1), the inputs of the compiler build tests, each fetched once.
for version in 4.14.1000 4.14.0 4.12.0; do
  [ -f "$inputs/npm/ocaml-$version.tgz" ] && continue
  mkdir -p "$inputs/npm"
  tmp=$(mktemp -d "$inputs/npm/.fetch.XXXXXX")
  echo "setup: fetching ocaml@$version from the npm registry" >&2
  if (cd "$tmp" && npm pack --silent "ocaml@$version" >/dev/null); then
    mv "$tmp/ocaml-$version.tgz" "$inputs/npm/ocaml-$version.tgz"
  else
    echo "setup: could not fetch ocaml@$version; the compiler build tests will skip" >&2
  fi
  rm -rf "$tmp"
done

# Debian's source package of OCaml 4.13.1 (bookworm), which no npm release
# holds: the check of the 4.13 cross patch against its own release. Only
# the upstream tarball is kept, fetched once. apt reads a deb-src list of
# its own and keeps its indexes in a directory of its own, so the machine's
# apt set-up is neither read nor changed; it checks the tarball against the
# signed release. Skipped when apt or the archive cannot be had.
debian_inputs="$inputs/debian"
if ! compgen -G "$debian_inputs/ocaml_4.13.1.orig.tar.*" >/dev/null && command -v apt-get >/dev/null 2>&1; then
  apt_dir=$(mktemp -d)
  # Read by apt's unprivileged download user too.
  chmod 755 "$apt_dir"
  mkdir -p "$apt_dir/parts" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/source"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main" \
    >"$apt_dir/sources.list"
  apt_options=(-o "Dir::Etc::sourcelist=$apt_dir/sources.list" -o "Dir::Etc::sourceparts=$apt_dir/parts"
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache")
  echo "setup: fetching Debian's source package of OCaml 4.13.1 (bookworm)" >&2
  if apt-get "${apt_options[@]}" -qq update >/dev/null 2>&1 &&
    (cd "$apt_dir/source" && apt-get "${apt_options[@]}" -qq source --download-only ocaml >/dev/null 2>&1) &&
    compgen -G "$apt_dir/source/ocaml_4.13.1.orig.tar.*" >/dev/null; then
    mkdir -p "$debian_inputs"
    mv "$apt_dir/source"/ocaml_4.13.1.orig.tar.* "$debian_inputs/"
  else
    echo "setup: could not fetch Debian's OCaml 4.13.1 source; its patch check will skip" >&2
  fi
  rm -rf "$apt_dir"
fi

# PowerShell 7 (a .NET tool) and the Pester 5 module, both from the NuGet
# registry, for the tests that run the Visual Studio locator's PowerShell
# files. Installed into a fresh directory moved into place, so that an
# interrupted install is redone. Where dotnet or the registry is missing the
# set-up goes on without them and leaves the reason in powershell.missing,
# which the PowerShell tests give when they skip.
powershell="$inputs/powershell"
powershell_version=7.6.9
pester_version=5.7.1
powershell_installed="PowerShell $powershell_version Pester $pester_version"
if [ "$(cat "$powershell/installed.txt" 2>/dev/null)" != "$powershell_installed" ]; then
  mkdir -p "$inputs"
  reason=""
  if ! command -v dotnet >/dev/null 2>&1; then
    reason="dotnet is not installed, so PowerShell 7 and Pester 5 could not be installed"
  else
    echo "setup: installing $powershell_installed into $powershell" >&2
    staging=$(mktemp -d "$inputs/powershell.XXXXXX")
    export DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 POWERSHELL_TELEMETRY_OPTOUT=1 \
      POWERSHELL_UPDATECHECK=Off
    # Pester is fetched by a restore of a project that only downloads it;
    # the project names the framework of the SDK at hand.
    framework="net$(dotnet --version 2>/dev/null | cut -d. -f1).0"
    mkdir -p "$staging/restore"
    cat >"$staging/restore/pester.proj" <<PROJECT
<Project Sdk="Microsoft.NET.Sdk">
  <PropertyGroup><TargetFramework>$framework</TargetFramework></PropertyGroup>
  <ItemGroup><PackageDownload Include="Pester" Version="[$pester_version]" /></ItemGroup>
</Project>
PROJECT
    if ! dotnet tool install --tool-path "$staging/bin" PowerShell --version "$powershell_version" \
      >"$staging/install.log" 2>&1; then
      reason="PowerShell $powershell_version could not be installed from the NuGet registry"
    elif ! dotnet restore "$staging/restore/pester.proj" --packages "$staging/nuget" \
      >>"$staging/install.log" 2>&1; then
      reason="Pester $pester_version could not be fetched from the NuGet registry"
    else
      # The package holds the module in tools/.
      mkdir -p "$staging/modules/Pester"
      cp -R "$staging/nuget/pester/$pester_version/tools/." "$staging/modules/Pester/"
      if ! PSModulePath="$staging/modules" "$staging/bin/pwsh" -NoProfile -NonInteractive \
        -Command "Import-Module Pester -RequiredVersion $pester_version; exit 0" \
        >>"$staging/install.log" 2>&1; then
        reason="PowerShell $powershell_version from the NuGet registry does not start with Pester here"
      fi
    fi
    if [ -z "$reason" ]; then
      rm -rf "$staging/restore" "$staging/nuget" "$staging/install.log"
      chmod 755 "$staging"
      printf '%s' "$powershell_installed" >"$staging/installed.txt"
      rm -rf "$powershell"
      mv "$staging" "$powershell"
    else
      tail -n 5 "$staging/install.log" >&2
      rm -rf "$staging"
    fi
  fi
  if [ -n "$reason" ]; then
    echo "setup: $reason; the PowerShell tests will skip" >&2
    printf '%s\n' "$reason" >"$inputs/powershell.missing"
  else
    rm -f "$inputs/powershell.missing"
  fi
fi
