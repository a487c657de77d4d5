#!/usr/bin/env bash
# Scale figures for one batch (not a test): a generated tree of 10 000 small JPEGs in 2 000 folders,
# the same shape with 1 000 JPEGs in 200 folders (memory must not grow with the count), and a
# 200-level deep chain of folders with a JPEG on every level. Each tree is converted by
# zentavo-shrink under bench_timed; the script prints wall time, peak memory (max RSS) and the
# number of copies made, and fails when a copy is missing.
# Usage: bench/scale-tree.sh [BUILD_DIR]   (default build-bench, built as Release like run.sh)
set -euo pipefail
. "$(dirname "$0")/common.sh"
cd "$root"
bench_build "${1:-}"
work=bench/out/scale

# Five small photos (64x48 noise, which compresses like fine detail), under camera-like names.
rm -rf "$work"
mkdir -p "$work/photos"
names=(IMG_0001.JPG IMG_0002.JPG IMG_0003.jpg DSC_0004.jpeg DSC_0005.JPG)
for name in "${names[@]}"; do
  { printf 'P6\n64 48\n255\n'; head -c $((64 * 48 * 3)) /dev/urandom; } | cjpeg -quality 90 >"$work/photos/$name"
done

make_chain() {
  local dir=$1 level
  for ((level = 1; level <= 200; level++)); do
    dir=$dir/level-$(printf %03d "$level")
    mkdir -p "$dir"
    cp "$work/photos/IMG_0001.JPG" "$dir/"
  done
}

# 4 and 40 groups of 50 folders, five photos (copies) in each: 1 000 and 10 000 photos.
make_tree "$work/tree-1000" 4 "$work/photos" cp
make_tree "$work/tree-10000" 40 "$work/photos" cp
make_chain "$work/chain"

# Runs one drop of FOLDER and prints one row of figures.
run() {
  local label=$1 folder=$2 expected=$3
  local line made folders wall cpu rss
  rm -rf "$work/1000"
  line=$(timed "$shrink" --max-side 1000 "$folder" 2>"$work/stderr.txt") || {
    echo "scale-tree: $label failed:" >&2
    head -n 20 "$work/stderr.txt" >&2
    exit 1
  }
  read -r wall cpu rss <<<"$line"
  made=$(find "$work/1000" -type f | wc -l)
  folders=$(find "$work/1000" -mindepth 1 -type d | wc -l)
  printf '%-12s %7d images %6d folders   wall %7s s   max RSS %7s MB\n' \
    "$label" "$made" "$folders" "$(secs "$wall")" "$(mb "$rss")"
  [ "$made" -eq "$expected" ] || { echo "scale-tree: $label made $made copies, expected $expected" >&2; exit 1; }
}

echo "zentavo-shrink --max-side 1000 on $(nproc) cores ($build)"
run tree-1000 "$work/tree-1000" 1000
run tree-10000 "$work/tree-10000" 10000
run chain-200 "$work/chain" 200
rm -rf "$work/1000"
