# shellcheck shell=bash
# Sourced, with the Windows build directory as its argument (default
# build/windows): the environment of the Windows programs under wine, and
# the wine prefix they run in, made on first use. The prefix is a throw-away
# one inside the build directory (never the user's ~/.wine); wine is quiet,
# and its first start opens no dialog and needs no display (no .NET or HTML
# engine installers, no desktop menu entries). The Windows build's CTest
# runs this as the set-up of its tests, so this is the one place that makes
# the prefix.
root="${root:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
export WINEPREFIX
WINEPREFIX="$(cd "${1:-$root/build/windows}" && pwd)/wineprefix" || return 1
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

# A prefix counts as made once its first start has finished; one left
# half-made by an interrupted start is made again.
if [ ! -f "$WINEPREFIX/.velq-ready" ]; then
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  # Windows 10 is the oldest system the programs are for; wine says 7.
  if ! timeout 300 "$wine" wineboot --init </dev/null >/dev/null 2>&1 ||
    ! timeout 60 "$wine" reg add 'HKCU\Software\Wine' /v Version /d win10 /f </dev/null >/dev/null 2>&1 ||
    ! timeout 120 "$wineserver" -w; then
    echo "wine-env: could not make the wine prefix $WINEPREFIX" >&2
    "$wineserver" -k 2>/dev/null || true
    return 1
  fi
  touch "$WINEPREFIX/.velq-ready"
fi
