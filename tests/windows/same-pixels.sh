#!/usr/bin/env bash
# The Windows build makes the same copies as the Linux build: same libjpeg-turbo, same code, so
# for the same sources and settings the decoded pixels of every copy must be equal. Sources: odd
# and even sizes, 4:2:0, 4:4:4 and grey, baseline and progressive; settings: one size, several
# sizes from one decode, another quality, a size limit, and the studio's mark (decoded by the
# same libpng on both) at a place and tiled: an 8-bit RGBA PNG with soft edges and a 16-bit
# interlaced one with an alpha gradient.
# Usage: tests/windows/same-pixels.sh WINEPREFIX LINUX_SHRINK WINDOWS_SHRINK_EXE WORK_DIR
set -uo pipefail
abs() { mkdir -p "$(dirname "$1")" && echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
prefix=$(abs "$1") linux=$(abs "$2") windows=$(abs "$3") work=$(abs "$4")
here=$(cd "$(dirname "$0")" && pwd)
wine=$here/../../scripts/wine-run.sh

rm -rf "$work"
mkdir -p "$work/photos"
# name  width height  cjpeg options
while read -r name w h opts; do
  # shellcheck disable=SC2086  # options are whitespace-separated on purpose
  { printf 'P6\n%d %d\n255\n' "$w" "$h"; head -c $((w * h * 3)) /dev/urandom; } |
    cjpeg -quality 92 $opts >"$work/photos/$name.jpg"
done <<'PHOTOS'
even-420     1600 1200 -sample 2x2
odd-420      1001  757 -sample 2x2
tall-444      333 2000 -sample 1x1
grey         1203  901 -grayscale
progressive  2048 1365 -progressive
PHOTOS

# The marks (@MARK8@ and @MARK16@ in the settings below: each program gets the path its way).
convert -size 90x40 xc:none -fill 'rgba(200,30,30,0.8)' -draw 'roundrectangle 2,2 87,37 8,8' \
  -fill 'rgba(255,255,255,0.5)' -draw 'circle 45,20 45,8' "PNG32:$work/mark8.png" &&
  convert -size 64x64 gradient:'rgba(20,40,200,1)-rgba(250,250,0,0.1)' -depth 16 -interlace PNG \
    "PNG64:$work/mark16.png" || { echo "cannot make the marks"; exit 1; }
winpath() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }

same=0 differ=0
# Each setting runs both programs on their own copy of the photos, dropped as a folder: the
# copies land in <size>/linux/ and <size>/windows/ beside them.
while read -r label args; do
  rm -rf "$work/linux" "$work/windows" "$work"/[0-9]*
  for build in linux windows; do
    mkdir -p "$work/$build"
    cp "$work"/photos/*.jpg "$work/$build/"
  done
  linux_args=${args//@MARK8@/$work/mark8.png} windows_args=${args//@MARK8@/$(winpath "$work/mark8.png")}
  linux_args=${linux_args//@MARK16@/$work/mark16.png} windows_args=${windows_args//@MARK16@/$(winpath "$work/mark16.png")}
  # shellcheck disable=SC2086  # options are whitespace-separated on purpose
  "$linux" $linux_args "$work/linux" >/dev/null 2>"$work/linux.err"
  linux_rc=$?
  # shellcheck disable=SC2086
  "$wine" --prefix "$prefix" "$windows" $windows_args "Z:${work//\//\\}\\windows" >/dev/null 2>"$work/windows.err"
  windows_rc=$?
  if [ "$linux_rc" -gt 1 ] || [ "$linux_rc" != "$windows_rc" ]; then
    echo "DIFFERENT ($label): exit status $linux_rc on Linux, $windows_rc on Windows"
    sed 's/^/  linux: /' "$work/linux.err"; sed 's/^/  windows: /' "$work/windows.err"
    differ=$((differ + 1))
    continue
  fi
  for size in "$work"/[0-9]*; do
    for a in "$size"/linux/*.jpg; do
      [ -e "$a" ] || continue
      b=$size/windows/$(basename "$a")
      if [ ! -s "$b" ]; then
        echo "DIFFERENT ($label): no Windows copy of $(basename "$a") at $(basename "$size")"; differ=$((differ + 1))
      elif cmp -s <(djpeg -pnm "$a") <(djpeg -pnm "$b"); then
        same=$((same + 1))
      else
        echo "DIFFERENT ($label): $(basename "$a") at $(basename "$size")"; differ=$((differ + 1))
      fi
    done
    extra=$(comm -13 <(ls "$size/linux" 2>/dev/null) <(ls "$size/windows" 2>/dev/null))
    [ -z "$extra" ] || { echo "DIFFERENT ($label): only on Windows: $extra"; differ=$((differ + 1)); }
  done
done <<'SETTINGS'
one-size       --max-side 1000
small          --max-side 150
several-sizes  --max-side 200,640,1280
quality        --max-side 800 --quality 95
size-limit     --max-side 400 --max-kb 40
mark-place     --max-side 1000 --watermark @MARK8@ --watermark-place top-left --watermark-size 30 --watermark-opacity 70
mark-tile      --max-side 200,640 --watermark @MARK16@ --watermark-place tile --watermark-size 15 --watermark-opacity 100
SETTINGS
echo "same pixels: $same copies, different: $differ"
[ "$differ" -eq 0 ] && [ "$same" -gt 0 ]
