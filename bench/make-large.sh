#!/usr/bin/env bash
# Makes 15 large photographs (24 to 40 megapixels, as studio cameras take them) from the corpus
# in bench/cache/large/: corpus photos enlarged and cropped with ImageMagick, with a camera's
# grain added (an enlarged wallpaper alone is too smooth: its file would be a fifth of a real
# photo's and decode far faster), saved as baseline JPEGs at quality 92. Idempotent; nothing here is ever committed. Needs the corpus
# (bench/fetch-corpus.sh) and ImageMagick's convert.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
corpus=$here/cache/corpus
large=$here/cache/large
[ -f "$large/.complete" ] && { ls "$large"/*.jpg; exit 0; }
mkdir -p "$large"
sizes=(6000x4000 6720x4480 7360x4912 7728x5152 4000x6000)  # 24, 30, 36, 40 MP, 24 MP upright
mapfile -t sources < <(ls "$corpus"/*_5120x2880.jpg "$corpus"/*_2560x1600.jpg | head -15)
[ ${#sources[@]} -eq 15 ] || { echo "make-large: the corpus has too few photos" >&2; exit 1; }
for i in "${!sources[@]}"; do
  size=${sizes[$((i % ${#sizes[@]}))]}
  out=$large/$(printf 'large%02d' "$i")_$size.jpg
  [ -f "$out" ] && continue
  # An upright size from a wide photo: turned first, so the enlargement stays within ImageMagick's limits.
  turn=(); [ "${size%x*}" -lt "${size#*x}" ] && turn=(-rotate 90)
  convert "${sources[$i]}" "${turn[@]}" -resize "$size^" -gravity center -extent "$size" -attenuate 0.6 +noise Gaussian \
    -quality 92 "$out.tmp" || { rm -f "$out.tmp"; echo "make-large: convert failed on ${sources[$i]}" >&2; exit 1; }
  mv "$out.tmp" "$out"
done
touch "$large/.complete"
ls "$large"/*.jpg
