#!/usr/bin/env bash
# Re-run figures (not a test): a generated tree of 10 000 photos in 2 000 folders is converted
# once, then again unchanged, then again after 30 of its photos were replaced. Prints wall time
# and peak memory (max RSS) of each run and checks:
#   - the unchanged re-run writes no copy (every copy keeps its inode and ctime) and takes at most
#     5 % of the first run and at most 1 s;
#   - the run after the replacement makes exactly those 30 copies again;
#   - every copy carries its source's modification time.
# The five photos of the tree are hard links to five generated photos (fast, no disk space); the
# page cache is warm, as it is when a studio drops the same job again.
# Usage: bench/rerun-tree.sh [BUILD_DIR]   (default build-bench, built as Release like run.sh)
# Env:   BENCH_PHOTO_WIDTH (default 1280; height is 3/4 of it). Much smaller photos make the first
#        run so cheap that the 5 % goal stops saying anything about real jobs.
set -euo pipefail
export LC_ALL=C  # byte order for sort and join, plain bytes from awk
. "$(dirname "$0")/common.sh"
cd "$root"
bench_build "${1:-}"
width=${BENCH_PHOTO_WIDTH:-1280}
height=$((width * 3 / 4))
work=$PWD/bench/out/rerun

# A photo-like picture: smooth gradients with fine grain, so the decode does real work.
make_photo() {
  awk -v w="$width" -v h="$height" -v seed="$1" 'BEGIN {
    srand(seed); printf "P6\n%d %d\n255\n", w, h
    for (i = 0; i < 256; i++) c[i] = sprintf("%c", i)
    for (y = 0; y < h; y++) {
      row = ""; g = 16 + int(y * 160 / h)
      for (x = 0; x < w; x++) {
        r = 16 + int(x * 160 / w) + int(rand() * 48)
        row = row c[r] c[g + int(rand() * 48)] c[int((r + g) / 2)]
      }
      printf "%s", row
    }
  }' | cjpeg -quality 90 >"$2"
}

rm -rf "$work"
mkdir -p "$work/photos" "$work/tree"
names=(IMG_0001.JPG IMG_0002.JPG IMG_0003.jpg DSC_0004.jpeg DSC_0005.JPG)
seed=1
for name in "${names[@]}"; do
  make_photo $((seed++)) "$work/photos/$name"
done
make_photo $((seed++)) "$work/retouched.jpg"
touch -d '2023-05-01 10:00:00.123456789' "$work/photos/"*

# 40 groups of 50 folders (the group and 49 shoots below it), five photos in each.
make_tree "$work/tree" 40 "$work/photos"

out=$work/1000
# Runs the tree once; sets wall and cpu (s), rss (MB) and summary (the program's last stderr line).
run() {
  local line wall_us cpu_us rss_k
  line=$(timed "$shrink" --max-side 1000 "$@" "$work/tree" 2>"$work/stderr.txt") ||
    { echo "rerun-tree: run failed:" >&2; head -n 20 "$work/stderr.txt" >&2; exit 1; }
  read -r wall_us cpu_us rss_k <<<"$line"
  wall=$(secs "$wall_us"); cpu=$(secs "$cpu_us"); rss=$(mb "$rss_k")
  summary=$(tail -n 1 "$work/stderr.txt")
}
# Inode, ctime and mtime of every copy, one line each.
copies() { find "$out" -type f -printf '%i %C@ %T@ %P\n' | sort -k4; }
row() { printf '| %s | %s | %s | %s | %s |\n' "$1" "$wall" "$cpu" "$rss" "${summary#zentavo-shrink: }"; }

echo "zentavo-shrink --max-side 1000 on $(nproc) cores ($build); photos ${width}x${height};"
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| run | wall s | CPU s (user+sys) | max RSS MB | summary |"
echo "|---|---|---|---|---|"
run
first=$wall
row "first run"
[ "$(copies | wc -l)" -eq 10000 ] || { echo "rerun-tree: the first run made $(copies | wc -l) copies" >&2; exit 1; }
copies >"$work/before.txt"

run
rerun=$wall
row "unchanged re-run"
copies >"$work/after.txt"
written=$(diff "$work/before.txt" "$work/after.txt" | grep -c '^>' || true)

# Thirty retouched photos: new files (breaking the hard link) with a new date.
# (sed, not head: head would close the pipe early, which pipefail counts as a failure)
find "$work/tree" -name IMG_0002.JPG | sort | sed -n 1,30p | while read -r f; do
  cp --remove-destination "$work/retouched.jpg" "$f"
done
run
row "after replacing 30 photos"
[[ $summary == *"30 of 10000 images converted, 9970 already up to date, 0 failed"* ]] ||
  { echo "rerun-tree: unexpected summary after the replacement: $summary" >&2; exit 1; }

# Every copy dated like its source (pairs joined by relative path: 10 000 expected).
dated() { (cd "$1" && find . -type f -printf '%P %T@\n' | sort -k1,1); }
dated "$work/tree" >"$work/tree-dates.txt"
dated "$out/tree" >"$work/copy-dates.txt"
pairs=$(join "$work/tree-dates.txt" "$work/copy-dates.txt" | wc -l)
[ "$pairs" -eq 10000 ] || { echo "rerun-tree: $pairs copies matched to sources, expected 10000" >&2; exit 1; }
wrong_dates=$(join "$work/tree-dates.txt" "$work/copy-dates.txt" | awk '$2 != $3' | wc -l)

echo
percent=$(awk -v a="$rerun" -v b="$first" 'BEGIN { printf "%.1f", 100 * a / b }')
echo "| goal | value | |"
echo "|---|---|---|"
echo "| unchanged re-run <= 5 % of the first run | $percent % | $(verdict "$(awk -v a="$rerun" -v b="$first" 'BEGIN {print a / b}')" "<=" 0.05) |"
echo "| unchanged re-run <= 1 s | $rerun s | $(verdict "$rerun" "<=" 1) |"
echo "| copies written by the unchanged re-run (inode or ctime changed) | $written | $(verdict "$written" "<=" 0) |"
echo "| copies whose date differs from their source | $wrong_dates | $(verdict "$wrong_dates" "<=" 0) |"
rm -rf "$work/tree" "$out"
