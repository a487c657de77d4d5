#!/usr/bin/env bash
# Starts the dialog on a virtual X screen (Xvfb) and saves a PNG of it, so the real window can be
# looked at without a desktop. There is no window manager, so no title bar.
# Usage: scripts/screenshot.sh [out.png] [-- ARG...]             the Linux window (default:
#                                                               screenshot.png)
#        scripts/screenshot.sh --windows [out.png] [-- ARG...]   the Windows window under Wine,
#                                                               the window alone (default:
#                                                               screenshot-windows.png)
# ARG... go to the program (e.g. --max-side 800 and PATHs, which it runs at once; Windows paths
# as Z:\... for Wine).
# Environment: ZENTAVO_BIN, the program (default build/bin/ZentavoImageDecode, or with --windows
# dist/windows/ZentavoImageDecode.exe; relative paths from the checkout), SHOT_DELAY seconds to
# wait before the grab (default 3), WINEPREFIX for --windows (default build-windows/wine-shot,
# made on first use with a Chinese font set up: scripts/wine-cjk-font.sh).
set -euo pipefail
windows=0
if [ "${1:-}" = --windows ]; then windows=1; shift; fi
default_out=screenshot.png default_bin=build/bin/ZentavoImageDecode
[ "$windows" = 1 ] && default_out=screenshot-windows.png default_bin=dist/windows/ZentavoImageDecode.exe
out_arg=
if [ $# -gt 0 ] && [ "$1" != -- ]; then out_arg=$1; shift; fi
[ "${1:-}" = -- ] && shift
args=("$@")
out=$(realpath -m "${out_arg:-$default_out}")
cd "$(dirname "$0")/.."
bin=$(realpath -m "${ZENTAVO_BIN:-$default_bin}")
delay=${SHOT_DELAY:-3}

if [ "$windows" = 1 ]; then
  scripts/install-deps.sh shot windows
  [ -f "$bin" ] || { echo "screenshot: $bin is not built; run scripts/build-windows.sh first" >&2; exit 1; }
  prefix=$(realpath -m "${WINEPREFIX:-build-windows/wine-shot}")
  mkdir -p "$prefix"
  export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64 LC_ALL=C.UTF-8
  [ -f "$prefix/system.reg" ] || { wineboot --init >/dev/null 2>&1; wineserver -w; }
  scripts/wine-cjk-font.sh "$prefix"
  # Wine's desktop process, once started without a display, would serve the window too: let
  # this prefix's Wine end before the program starts on the virtual screen.
  wineserver -w
  # Inside the virtual display: start the program, find its X window (named after the caption),
  # wait for it to paint, grab that window, end the program with Esc.
  grab='
    exe=$1 out=$2 delay=$3; shift 3
    wine "$exe" "$@" >/dev/null 2>&1 & pid=$!
    id=
    for _ in $(seq 100); do
      id=$(xdotool search --name "Zentavo影楼缩图助手" 2>/dev/null | head -1)
      [ -n "$id" ] && break
      sleep 0.2
    done
    [ -n "$id" ] || { echo "screenshot: no window appeared" >&2; kill "$pid"; exit 1; }
    sleep "$delay"
    status=0
    import -window "$id" "$out" || status=$?
    xdotool key --window "$id" Escape 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
    exit "$status"'
  xvfb-run -a -s "-screen 0 1024x768x24" bash -c "$grab" grab "$bin" "$out" "$delay" "${args[@]}"
  echo "screenshot: saved $out"
  exit 0
fi

scripts/install-deps.sh shot
if [ ! -x "$bin" ]; then
  echo "screenshot: $bin is not built; run scripts/build.sh first" >&2
  exit 1
fi

# Runs inside the virtual display: start the program, wait for it to paint, grab the screen.
grab='
  bin=$1 out=$2 delay=$3; shift 3
  "$bin" "$@" & pid=$!
  sleep "$delay"
  status=0
  import -window root "$out" || status=$?
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  exit "$status"'
xvfb-run -a -s "-screen 0 720x400x24" bash -c "$grab" grab "$bin" "$out" "$delay" "${args[@]}"
echo "screenshot: saved $out"
