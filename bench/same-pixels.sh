#!/usr/bin/env bash
# Checks that two builds make the same copies where they should: every corpus photo at several max
# sides, skipping the ones whose sides do not fall on whole blocks of the pre-shrink in use (those
# are meant to change). Copies are made at quality 75 (same encoder settings in both builds) and
# compared as decoded pixels, so a change of Huffman tables alone does not count.
# Usage: bench/same-pixels.sh OLD_BUILD_DIR NEW_BUILD_DIR [MAX_SIDE...]   (default 300 600 1000 2000)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
old=$1/bin/zentavo-shrink
new=$2/bin/zentavo-shrink
info=$2/bin/bench_jpeg_info
shift 2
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
  "$old" --max-side "$side" "$tmp/old" >/dev/null
  "$new" --max-side "$side" "$tmp/new" >/dev/null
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
