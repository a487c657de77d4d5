#!/usr/bin/env bash
# Checks that two builds make the same copies where they should: every corpus photo at several max
# sides, skipping the ones whose sides do not fall on whole blocks of the pre-shrink in use (those
# are meant to change). Copies are made at quality 75 (same encoder settings in both builds) and
# compared as decoded pixels, so a change of Huffman tables alone does not count.
# A Windows build folder (bin/zentavo-shrink.exe, scripts/build-windows.sh) runs under Wine, so
# `bench/same-pixels.sh build-bench build-windows` compares the Windows copies with the Linux ones.
# Usage: bench/same-pixels.sh OLD_BUILD_DIR NEW_BUILD_DIR [MAX_SIDE...]   (default 300 600 1000 2000)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
old=$1 new=$2
# The size rule comes from a Linux build's helper.
info=$2/bin/bench_jpeg_info
[ -x "$info" ] || info=$1/bin/bench_jpeg_info
shift 2
# Runs the program of build folder $1 on folder $3 at max side $2.
shrink() {
  if [ -f "$1/bin/zentavo-shrink.exe" ]; then
    "$here/../scripts/wine-run.sh" --prefix "$1/wine" "$1/bin/zentavo-shrink.exe" --max-side "$2" "Z:${3//\//\\}"
  else
    "$1/bin/zentavo-shrink" --max-side "$2" "$3"
  fi
}
sides=("$@")
[ ${#sides[@]} -gt 0 ] || sides=(300 600 1000 2000)
"$here/fetch-corpus.sh" >/dev/null
tmp=$here/out/same-pixels
rm -rf "$tmp"
mkdir -p "$tmp/old" "$tmp/new"
cp "$here"/cache/corpus/*.jpg "$tmp/old/"
cp "$here"/cache/corpus/*.jpg "$tmp/new/"
same=0; differ=0; skipped=0
for side in "${sides[@]}"; do
  shrink "$old" "$side" "$tmp/old" >/dev/null
  shrink "$new" "$side" "$tmp/new" >/dev/null
  for f in "$here"/cache/corpus/*.jpg; do
    n=$(basename "$f")
    read -r w h _ _ m < <("$info" "$f" "$side")
    k=$((8 / m))
    if ((w % k != 0 || h % k != 0)); then skipped=$((skipped + 1)); continue; fi
    # The copies of a dropped folder land in <its parent>/<max side>/<its name>/.
    a=$tmp/$side/old/$n; b=$tmp/$side/new/$n
    [ -s "$a" ] && [ -s "$b" ] || { echo "bench: no copy of $n at $side" >&2; exit 1; }
    if cmp -s <(djpeg -pnm "$a") <(djpeg -pnm "$b"); then
      same=$((same + 1))
    else
      differ=$((differ + 1)); echo "DIFFERENT: $n at max side $side (M = $m)"
    fi
  done
done
echo "same pixels: $same, different: $differ, skipped (partial blocks): $skipped"
[ "$differ" -eq 0 ]
