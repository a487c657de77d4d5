#!/usr/bin/env bash
# Makes the fuzz seed corpus in OUT: the synthetic JPEGs written by the make_seed_corpus tool (built
# by the fuzz build), plus small crops of real photographs when some are at hand (the benchmark's
# photo cache, or PHOTO arguments). Crops keep every marker of the photo (EXIF, ICC, the camera's
# tables and sampling) but only a corner of its pixels, so each fuzz run stays fast.
# Usage: scripts/make-seed-corpus.sh TOOL OUT [PHOTO.jpg...]
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 2 ] || { echo "usage: $0 TOOL OUT [PHOTO.jpg...]" >&2; exit 2; }
tool=$1 out=$2
shift 2
mkdir -p "$out"
"$tool" "$out"

photos=("$@")
if [ ${#photos[@]} -eq 0 ] && [ -d bench/cache ]; then
  mapfile -t photos < <(find bench/cache -type f \( -iname '*.jpg' -o -iname '*.jpeg' \) | sort | head -n 8)
fi
max_seed_bytes=$((96 * 1024))   # larger seeds slow every fuzz run down
n=0
for photo in "${photos[@]}"; do
  seed="$out/photo-$n.jpg"
  if command -v jpegtran >/dev/null &&
     jpegtran -copy all -crop 192x192+0+0 -outfile "$seed" "$photo" 2>/dev/null &&
     [ "$(stat -c %s "$seed")" -le "$max_seed_bytes" ]; then
    n=$((n + 1))
  else
    rm -f "$seed"
  fi
done
echo "make-seed-corpus: $n photo crops added to $out"
