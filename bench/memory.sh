#!/usr/bin/env bash
# Peak memory of a batch of large progressive photos: six progressive copies of the 100 MP
# baseline (make-100mp.sh, made progressive with jpegtran) converted with --jobs 6, once under
# --max-memory 1500 and once under the default budget. Every photo must be converted.
# Usage: bench/memory.sh [BUILD_DIR]     (default build-bench, built here as Release)
# Writes a markdown report to stdout and bench/out/memory.md; scratch files go to bench/out/memory/.
set -euo pipefail
. "$(dirname "$0")/common.sh"
out=$here/out
report=$out/memory.md
tmp=$out/memory
photos=6
jobs=6
budget=1500  # MiB
goal=1600    # MB (10^6 bytes) of peak RSS

bench_build "${1:-}"
"$here/make-100mp.sh" >&2
big=$here/cache/baseline-100mp.jpg
progressive=$here/cache/progressive-100mp.jpg
if [ ! -f "$progressive" ]; then
  jpegtran -progressive -copy all -outfile "$progressive.tmp" "$big"
  mv "$progressive.tmp" "$progressive"
fi

rm -rf "$tmp"
mkdir -p "$tmp/photos"
for ((i = 1; i <= photos; i++)); do cp "$progressive" "$tmp/photos/p$i.jpg"; done
: >"$report"

# Runs one batch; prints "maxRSS_KiB wall_s converted".
batch() {
  local line wall rss
  rm -rf "$tmp/1000"
  line=$(timed "$shrink" --jobs "$jobs" "$@" "$tmp/photos" 2>>"$tmp/log.txt") ||
    die "batch failed: $* (see $tmp/log.txt)"
  read -r wall _ rss <<<"$line"
  echo "$rss $(secs "$wall") $(find "$tmp/1000" -name '*.jpg' | wc -l)"
}

total_kib=$(awk '/^MemTotal:/ {print $2}' /proc/meminfo)
say "# Benchmark: peak memory of $photos progressive 100 MP photos, --jobs $jobs"
say ""
say "$(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo '?'),"
say "$(nproc) cores, $(mb "$total_kib") MB of memory (default budget: a quarter, at least 512 MiB)."
say "Photo: $(basename "$progressive"), $(stat -c %s "$progressive") bytes, $(rdjpgcom -verbose "$progressive" |
  sed -n 's/^JPEG image is \([0-9]*\)w \* \([0-9]*\)h.*/\1x\2/p'), progressive."
say ""
say "| run | max RSS MB | wall s | converted |"
say "|---|---|---|---|"
read -r rss_b t_b n_b < <(batch --max-memory "$budget")
say "| --max-memory $budget | $(mb "$rss_b") | $t_b | $n_b of $photos |"
read -r rss_d t_d n_d < <(batch)
say "| default budget | $(mb "$rss_d") | $t_d | $n_d of $photos |"
say ""
ok=$(awk -v r="$(mb "$rss_b")" -v g="$goal" -v n="$n_b" -v p="$photos" 'BEGIN {print (r <= g && n == p) ? "met" : "MISSED"}')
say "Goal: --max-memory $budget peaks at <= $goal MB (10^6 bytes) with every photo converted: **$ok**."
