#!/usr/bin/env bash
# Lets the windows of a Wine prefix show Chinese: Wine has no Tahoma here (its own fonts are not
# installed), and the font it falls back to for Tahoma and "MS Shell Dlg" has no Chinese, so
# every character is drawn as a box. Wine's own replacement list names WenQuanYi Micro Hei
# (fonts-wqy-microhei) for the missing Tahoma and Microsoft Sans Serif instead.
# Why not FontLink\SystemLink, as on Windows: Wine rewrites the SystemLink values of Tahoma and
# Microsoft Sans Serif (and the "MS Shell Dlg" substitute) whenever a process starts with
# another ANSI code page than the one before it, and the window's manifest asks for UTF-8
# while Wine's own processes (explorer, reg, wineboot) run in the locale's code page, so each
# start of the window would undo them. The replacement list is Wine's own and left alone.
# Usage: scripts/wine-cjk-font.sh WINEPREFIX   (the prefix must exist)
set -euo pipefail
prefix=$(cd "$1" && pwd)
if ! fc-list 'WenQuanYi Micro Hei' family | grep -q .; then
  echo "wine-cjk-font: the font WenQuanYi Micro Hei is not installed (scripts/install-deps.sh windows)" >&2
  exit 1
fi
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
for face in Tahoma "Microsoft Sans Serif"; do
  wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /d "WenQuanYi Micro Hei" /f >/dev/null 2>&1
done
