#!/usr/bin/env bash
# The studio's mark: the bench corpus at max side 1000 with all cores, without a mark, with a
# 600 x 200 PNG logo with alpha at the bottom right, and with it tiled (defaults otherwise: 25 %,
# opacity 50 %). Goals: a run with the mark takes at most 1.15x the time of one without, and its
# peak RSS grows by at most the decoded mark and its scaled forms (the bound is computed from the
# logo's size and the copies' sizes and printed beside the growth).
# Usage: bench/mark.sh [BUILD_DIR]   (default build-bench, built as Release like run.sh)
# Env:   BENCH_REPS (default 7). Report: stdout and bench/out/mark.md (bench/run.sh appends the same
#        table to its own report after table d); scratch in bench/out/mark/.
# The three runs take turns, the order turning with every repetition; one run of each warms up.
set -euo pipefail
unset ZENTAVO_SIMD
. "$(dirname "$0")/common.sh"
reps=${BENCH_REPS:-7}
maxside=1000
out=$here/out
report=${BENCH_MARK_REPORT:-$out/mark.md}
log=$out/mark.log
tmp=$out/mark
logo_w=600
logo_h=200
mkdir -p "$out"
[ -n "${BENCH_MARK_REPORT:-}" ] || : >"$report"
: >"$log"
[ -n "${shrink:-}" ] || bench_build "${1:-}"
"$here/fetch-corpus.sh" >/dev/null
corpus=$here/cache/corpus
photos=("$corpus"/*.jpg)
[ ${#photos[@]} -gt 0 ] || die "empty corpus"

rm -rf "$tmp"
mkdir -p "$tmp/corpus"
cp "${photos[@]}" "$tmp/corpus/"
logo=$tmp/logo.png
"$make_logo" "$logo_w" "$logo_h" "$logo" || die "cannot make the logo"

# One run; prints timed's "wall_µs cpu_µs maxRSS_KiB".
run_once() {
  rm -rf "$tmp/$maxside"
  timed "$shrink" --max-side "$maxside" "$@" "$tmp/corpus" 2>>"$log" || die "failed: zentavo-shrink $* (see $log)"
}
variants=(plain corner tile)
args_of() {
  case $1 in
    plain) ;;
    corner) echo "--watermark $logo --watermark-place bottom-right" ;;
    tile) echo "--watermark $logo --watermark-place tile" ;;
  esac
}
declare -A wall cpu rss rss1
for v in "${variants[@]}"; do wall[$v]=""; cpu[$v]=""; rss[$v]=""; rss1[$v]=""; done
for ((r = 0; r <= reps; r++)); do  # run 0 warms up
  for ((i = 0; i < 3; i++)); do
    v=${variants[$(((r + i) % 3))]}
    # shellcheck disable=SC2046  # the options are words (the logo's path has no spaces)
    read -r w c m < <(run_once $(args_of "$v"))
    [ "$(find "$tmp/$maxside" -name '*.jpg' | wc -l)" -eq ${#photos[@]} ] || die "$v run wrote too few copies"
    ((r == 0)) && continue
    wall[$v]+=" $w"; cpu[$v]+=" $c"; rss[$v]+=" $m"
  done
done
# Peak memory once more with one worker: with several, malloc's per-thread arenas make the peak
# vary by a few MB from run to run, more than the mark itself may take.
for ((r = 0; r < 3; r++)); do
  for ((i = 0; i < 3; i++)); do
    v=${variants[$(((r + i) % 3))]}
    # shellcheck disable=SC2046
    read -r _ _ m < <(run_once --jobs 1 $(args_of "$v"))
    rss1[$v]+=" $m"
  done
done

# The bound: the decoded logo (4 bytes a pixel), the file's bytes, and one scaled form per distinct
# copy size (4 floats a pixel, its longer side 25 % of the copy's shorter side, as MarkSizeFor).
sizes=$(for f in "${photos[@]}"; do "$info" "$f" "$maxside" | awk '{print $3, $4}'; done | sort -u)
forms=$(echo "$sizes" | awk -v lw="$logo_w" -v lh="$logo_h" '
  function round(x) { return int(x + 0.5) }
  { short = ($1 < $2) ? $1 : $2; long = round(short * 0.25); if (long < 1) long = 1
    if (lw >= lh) { w = long; h = round(long * lh / lw) } else { h = long; w = round(long * lw / lh) }
    if (h < 1) h = 1; if (w < 1) w = 1; bytes += w * h * 16; n++ }
  END { printf "%d %d\n", n, bytes }')
read -r nforms form_bytes <<<"$forms"
decoded=$((logo_w * logo_h * 4))
file_bytes=$(stat -c %s "$logo")
bound=$((decoded + form_bytes + file_bytes))

# shellcheck disable=SC2086  # the lists are words
plain_w=$(median ${wall[plain]})
say ""
say "## The studio's mark: ${#photos[@]} photographs at max side $maxside, $(nproc) cores"
say ""
say "A ${logo_w}x${logo_h} PNG logo with alpha ($file_bytes bytes, bench_make_logo), size 25 %, opacity 50 %;"
say "medians of $reps runs, the three taking turns. Load average at start: $(cut -d' ' -f1-3 /proc/loadavg)."
say "Growth bound: the decoded logo ($decoded bytes) + its file ($file_bytes) + $nforms scaled forms"
say "(one per distinct copy size, 16 bytes a pixel: $form_bytes bytes) = $(awk -v b="$bound" 'BEGIN {printf "%.2f", b / 1e6}') MB."
say ""
say "| run | wall s (median) | wall s (best) | CPU s | / without | goal | peak RSS MB | growth MB | --jobs 1: peak RSS MB | growth MB | bound MB | |"
say "|---|---|---|---|---|---|---|---|---|---|---|---|"
best() { printf '%s\n' "$@" | sort -n | head -1; }
growth_of() { awk -v a="$1" -v p="$2" 'BEGIN {printf "%.2f", (a - p) * 1024 / 1e6}'; }
bmb=$(awk -v b="$bound" 'BEGIN {printf "%.2f", b / 1e6}')
# shellcheck disable=SC2086
plain_m=$(median ${rss[plain]}); plain_m1=$(median ${rss1[plain]})
for v in "${variants[@]}"; do
  # shellcheck disable=SC2086
  w=$(median ${wall[$v]}); b=$(best ${wall[$v]}); c=$(median ${cpu[$v]}); m=$(median ${rss[$v]}); m1=$(median ${rss1[$v]})
  if [ "$v" = plain ]; then
    say "| without --watermark | $(secs "$w") | $(secs "$b") | $(secs "$c") | | | $(mb "$m") | | $(mb "$m1") | | | |"
  else
    q=$(ratio "$w" "$plain_w"); qc=$(ratio "$c" "$(median ${cpu[plain]})")
    g=$(growth_of "$m" "$plain_m"); g1=$(growth_of "$m1" "$plain_m1")
    say "| --watermark LOGO --watermark-place $( [ "$v" = tile ] && echo tile || echo bottom-right) | $(secs "$w") | $(secs "$b") | $(secs "$c") | $q (CPU $qc) | <= 1.15 | $(mb "$m") | $g | $(mb "$m1") | $g1 | $bmb | time **$(verdict "$q" "<=" 1.15)**, memory (--jobs 1) **$(verdict "$g1" "<=" "$bmb")** |"
  fi
done
say ""
say "Peak RSS: the median of the repetitions' peaks (the process with all its threads), and of three runs"
say "with --jobs 1, whose peaks vary far less; the memory verdict is on the --jobs 1 growth."
