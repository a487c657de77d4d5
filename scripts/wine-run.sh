#!/usr/bin/env bash
# Runs a Windows console program under Wine, headless and without the Mono/Gecko prompts, in
# the given Wine prefix (created on first use), and ends with the program's exit status.
# Usage: scripts/wine-run.sh [--prefix DIR] PROGRAM[.exe] [ARG...]
#   (default prefix: $WINEPREFIX, else build-windows/wine of this checkout)
set -euo pipefail
prefix=${WINEPREFIX:-$(cd "$(dirname "$0")/.." && pwd)/build-windows/wine}
if [ "${1:-}" = --prefix ]; then prefix=$2; shift 2; fi
[ $# -ge 1 ] || { echo "usage: wine-run.sh [--prefix DIR] PROGRAM [ARG...]" >&2; exit 2; }
program=$1; shift
# ctest names a target by its file; a bare name from a script may lack the .exe.
[ -f "$program" ] || [ ! -f "$program.exe" ] || program=$program.exe
mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)  # Wine wants it absolute
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
# No display: console programs need none, and a window would wait for one.
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$prefix/system.reg" ]; then
  # One start sets the prefix up; doing it first keeps its messages out of the program's output
  # and keeps two first starts (ctest -j) from setting it up at once.
  flock "$prefix" sh -c '[ -f "$WINEPREFIX/system.reg" ] || wineboot --init' >/dev/null 2>&1 || true
fi
# The wineserver and Wine's own services (explorer, services) outlive the program: started by
# it, they would keep copies of its stdout and stderr, and a caller reading those to the end
# (ctest, $(...)) would wait for Wine to shut down too. So when no wineserver runs for this
# prefix yet, a first program with no output starts them.
# (Its socket lives in a folder named after the prefix's device and inode.)
server=server-$(printf '%x-%x' $(stat -L -c '%d %i' "$prefix"))
if ! compgen -G "/tmp/.wine-$(id -u)/$server/socket" >/dev/null && ! compgen -G "/tmp/wine-*/$server/socket" >/dev/null; then
  # Kept for 30 s after the last program: a test run starts hundreds of them one after another,
  # and a cold start of Wine costs seconds.
  wineserver -p30 </dev/null >/dev/null 2>&1 || true
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
fi
exec wine "$program" "$@"
