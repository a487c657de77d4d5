#!/usr/bin/env bash
# Scale figures for one batch (not a test): a generated tree of 10 000 small JPEGs in 2 000 folders,
# the same shape with 1 000 JPEGs in 200 folders (memory must not grow with the count), and a
# 200-level deep chain of folders with a JPEG on every level. Each tree is converted by
# zentavo-shrink under /usr/bin/time -v; the script prints wall time, peak memory (max RSS) and the
# number of copies made, and fails when a copy is missing.
# Usage: bench/scale-tree.sh [BUILD_DIR]   (default build-rel, configured as a Release core build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-rel}
work=bench/out/scale
. bench/tree-setup.sh

# Five small photos (64x48 noise, which compresses like fine detail), under camera-like names.
rm -rf "$work"
mkdir -p "$work/photos"
names=(IMG_0001.JPG IMG_0002.JPG IMG_0003.jpg DSC_0004.jpeg DSC_0005.JPG)
for name in "${names[@]}"; do
  { printf 'P6\n64 48\n255\n'; head -c $((64 * 48 * 3)) /dev/urandom; } | cjpeg -quality 90 >"$work/photos/$name"
done

# GROUPS folders, each holding the five photos and 49 subfolders that hold them too:
# GROUPS * 50 folders and GROUPS * 250 photos.
make_tree() {
  local root=$1 groups=$2 g s
  for ((g = 0; g < groups; g++)); do
    for ((s = 0; s <= 49; s++)); do
      local dir=$root/group-$g
      [ "$s" -gt 0 ] && dir=$dir/shoot-$s
      mkdir -p "$dir"
      cp "$work"/photos/* "$dir/"
    done
  done
}

make_chain() {
  local dir=$1 level
  for ((level = 1; level <= 200; level++)); do
    dir=$dir/level-$(printf %03d "$level")
    mkdir -p "$dir"
    cp "$work/photos/IMG_0001.JPG" "$dir/"
  done
}

make_tree "$work/tree-1000" 4
make_tree "$work/tree-10000" 40
make_chain "$work/chain"

# Runs one drop of FOLDER and prints one row of figures.
run() {
  local label=$1 folder=$2 expected=$3
  rm -rf "$work/1000"
  /usr/bin/time -v -o "$work/time.txt" "$shrink" --max-side 1000 "$folder" >/dev/null 2>"$work/stderr.txt" || {
    echo "scale-tree: $label failed:" >&2
    head -n 20 "$work/stderr.txt" >&2
    exit 1
  }
  local made folders wall rss
  made=$(find "$work/1000" -type f | wc -l)
  folders=$(find "$work/1000" -mindepth 1 -type d | wc -l)
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt")
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
  printf '%-12s %7d images %6d folders   wall %8s   max RSS %7.1f MB\n' \
    "$label" "$made" "$folders" "$wall" "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')"
  [ "$made" -eq "$expected" ] || { echo "scale-tree: $label made $made copies, expected $expected" >&2; exit 1; }
}

echo "zentavo-shrink --max-side 1000 on $(nproc) cores ($build)"
run tree-1000 "$work/tree-1000" 1000
run tree-10000 "$work/tree-10000" 10000
run chain-200 "$work/chain" 200
rm -rf "$work/1000"
