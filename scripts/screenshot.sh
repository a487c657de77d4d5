#!/usr/bin/env bash
# Starts the dialog on a virtual X screen (Xvfb) and saves a PNG of that screen, so the real
# window can be looked at without a desktop. There is no window manager, so no title bar.
# Usage: scripts/screenshot.sh [out.png]   (default: screenshot.png)
# Environment: ZENTAVO_BIN, the program (default build/bin/ZentavoImageDecode; relative paths
# from the checkout), SHOT_DELAY seconds to wait before the grab (default 3).
set -euo pipefail
out=$(realpath -m "${1:-screenshot.png}")
cd "$(dirname "$0")/.."
bin=$(realpath -m "${ZENTAVO_BIN:-build/bin/ZentavoImageDecode}")
delay=${SHOT_DELAY:-3}

scripts/install-deps.sh shot
if [ ! -x "$bin" ]; then
  echo "screenshot: $bin is not built; run scripts/build.sh first" >&2
  exit 1
fi

# Runs inside the virtual display: start the program, wait for it to paint, grab the screen.
grab='
  "$1" & pid=$!
  sleep "$3"
  status=0
  import -window root "$2" || status=$?
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  exit "$status"'
xvfb-run -a -s "-screen 0 720x400x24" bash -c "$grab" grab "$bin" "$out" "$delay"
echo "screenshot: saved $out"
