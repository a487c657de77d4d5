#!/usr/bin/env bash
# Makes bench/cache/baseline-100mp.jpg: a 100-megapixel (13334x7500) baseline JPEG, a real
# photograph of the corpus enlarged with vips (Lanczos) and saved baseline (not progressive),
# so that a streaming decoder never needs the whole picture. Idempotent. Needs fetch-corpus.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=$here/cache
out=$cache/baseline-100mp.jpg
source=$cache/corpus/Volna_5120x2880.jpg

if [ ! -f "$out" ]; then
  [ -f "$source" ] || "$here/fetch-corpus.sh" >/dev/null
  # 5120 * 2.60428 -> 13334, 2880 * 2.60428 -> 7500.
  vips resize "$source" "$out.tmp.jpg[Q=90,interlace=false,strip]" 2.60428 2>/dev/null
  mv "$out.tmp.jpg" "$out"
fi
info=$(rdjpgcom -verbose "$out")
case "$info" in
  *"JPEG process: Baseline"*) ;;
  *) echo "make-100mp: $out is not a baseline JPEG" >&2; exit 1 ;;
esac
echo "100 MP baseline: $out ($(stat -c %s "$out") bytes, $(echo "$info" |
  sed -n 's/^JPEG image is \([0-9]*\)w \* \([0-9]*\)h.*/\1x\2/p'))"
