#!/usr/bin/env bash
# Several sizes from one decode, and the size limit in KB, on the bench corpus:
#  - `--max-side 800,1000,1200` in one run against `--max-side 1200` alone (goal <= 1.4x) and
#     against three separate runs; each size's copy as faithful as a run of that size alone
#     (luma PSNR at quality 100 against the exact area average, within 0.3 dB); peak memory of
#     the 100 MP baseline at three sizes (goal <= 24 MB);
#  - `--max-kb 80` against no limit: time and the file sizes reached.
# Usage: bench/sizes.sh [BUILD_DIR]   (default build-bench, built as Release like run.sh)
# Env:   BENCH_REPS (default 7). Report to stdout and bench/out/sizes.md; scratch in bench/out/sizes/.
set -euo pipefail
. "$(dirname "$0")/common.sh"
reps=${BENCH_REPS:-7}
out=$here/out
report=$out/sizes.md
log=$out/sizes.log
tmp=$out/sizes

bench_build "${1:-}"
# shellcheck source=bench/corpus-setup.sh
. "$here/corpus-setup.sh"

photos=("$corpus"/*.jpg)
mkdir -p "$tmp/corpus"
cp "${photos[@]}" "$tmp/corpus/"
sizes=(800 1000 1200)

# One timed whole-corpus run of zentavo-shrink with the given options; prints "wall_µs cpu_µs".
run_once() {
  rm -rf "${sizes[@]/#/$tmp/}"
  local line
  line=$(timed "$shrink" "$@" "$tmp/corpus" 2>>"$log") || die "failed: zentavo-shrink $* (see $log)"
  echo "${line% *}"
}
# Median wall and CPU of `reps` runs (after one warm-up) of each option set given as one string.
declare -A wall cpu
time_runs() {
  local name=$1; shift
  local w=() c=() r opts ws cs
  for ((r = 0; r <= reps; r++)); do
    ws=0; cs=0
    for opts in "$@"; do
      # shellcheck disable=SC2086  # option sets are whitespace-separated on purpose
      read -r a b < <(run_once $opts)
      ws=$((ws + a)); cs=$((cs + b))
    done
    ((r == 0)) && continue
    w+=("$ws"); c+=("$cs")
  done
  wall[$name]=$(median "${w[@]}"); cpu[$name]=$(median "${c[@]}")
}

say "# Several sizes and the size limit"
say ""
say "$(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo '?'), $(nproc) cores,"
say "${#photos[@]} photographs, medians of $reps runs, whole-process times, warm page cache;"
say "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)."

# ---- e) several sizes ------------------------------------------------------------------------
time_runs three "--max-side 800,1000,1200"
time_runs one "--max-side 1200"
time_runs separate "--max-side 800" "--max-side 1000" "--max-side 1200"
say ""
say "## Three sizes from one decode"
say ""
say "| run | wall s | CPU s (user+sys) |"
say "|---|---|---|"
say "| --max-side 800,1000,1200 (one run) | $(secs "${wall[three]}") | $(secs "${cpu[three]}") |"
say "| --max-side 1200 alone | $(secs "${wall[one]}") | $(secs "${cpu[one]}") |"
say "| three separate runs 800, 1000, 1200 | $(secs "${wall[separate]}") | $(secs "${cpu[separate]}") |"
say ""
r=$(ratio "${wall[three]}" "${wall[one]}")
say "One run of three sizes / 1200 alone: $r (goal <= 1.4: **$(verdict "$r" "<=" 1.4)**); / three separate runs: $(ratio "${wall[three]}" "${wall[separate]}")."

# Fidelity: every size of the three-size run against a run of that size alone, both at quality 100.
rm -rf "${sizes[@]/#/$tmp/}"
"$shrink" --max-side 800,1000,1200 --quality 100 "$tmp/corpus" >/dev/null 2>>"$log" || die "three-size run failed"
mkdir -p "$tmp/alone"
for s in "${sizes[@]}"; do mv "$tmp/$s" "$tmp/alone/multi-$s"; done
for s in "${sizes[@]}"; do
  "$shrink" --max-side "$s" --quality 100 "$tmp/corpus" >/dev/null 2>>"$log" || die "run at $s failed"
  mv "$tmp/$s" "$tmp/alone/single-$s"
done
say ""
say "| size | photos | worst (multi - alone) dB | mean (multi - alone) dB |"
say "|---|---|---|---|"
fidelity_missed=0
for s in "${sizes[@]}"; do
  diffs=()
  for f in "${photos[@]}"; do
    n=$(basename "$f")
    read -r qm _ < <("$quality" "$f" "$tmp/alone/multi-$s/corpus/$n")
    read -r qs _ < <("$quality" "$f" "$tmp/alone/single-$s/corpus/$n")
    diffs+=("$(awk -v a="$qm" -v b="$qs" 'BEGIN {printf "%.3f", (a == "inf" && b == "inf") ? 0 : a - b}')")
  done
  worst=$(printf '%s\n' "${diffs[@]}" | sort -g | head -1)
  mean=$(printf '%s\n' "${diffs[@]}" | awk '{s += $1} END {printf "%.3f", s / NR}')
  [ "$(verdict "$worst" ">=" -0.3)" = met ] || fidelity_missed=$((fidelity_missed + 1))
  say "| $s | ${#photos[@]} | $worst | $mean |"
done
say ""
say "Goal: every copy within 0.3 dB of its size alone: **$( [ "$fidelity_missed" -eq 0 ] && echo met || echo "MISSED at $fidelity_missed sizes")**."

mkdir -p "$tmp/big"
cp "$big" "$tmp/big/"
line=$(timed "$shrink" --max-side 800,1000,1200 --jobs 1 "$tmp/big/$(basename "$big")" 2>>"$log") ||
  die "100 MP run failed"
read -r t_us _ rss <<<"$line"
t=$(secs "$t_us")
say ""
say "100 MP baseline at 800, 1000 and 1200 in one run: peak RSS $(mb "$rss") MB in $t s (goal <= 24 MB: **$(verdict "$(mb "$rss")" "<=" 24)**)."

# ---- f) size limit ---------------------------------------------------------------------------
time_runs nolimit "--max-side 1000"
time_runs limit "--max-side 1000 --max-kb 80"
kb_stats() {  # "min median max" in KiB of the copies in folder $1
  find "$1" -name '*.jpg' -printf '%s\n' | sort -n | awk '{a[NR] = $1 / 1024} END {printf "%.1f %.1f %.1f\n", a[1], a[int((NR + 1) / 2)], a[NR]}'
}
rm -rf "$tmp/1000"
"$shrink" --max-side 1000 "$tmp/corpus" >/dev/null 2>>"$log"
read -r n_min n_med n_max < <(kb_stats "$tmp/1000")
rm -rf "$tmp/1000"
"$shrink" --max-side 1000 --max-kb 80 "$tmp/corpus" >/dev/null 2>>"$log" || true  # some may not fit
read -r l_min l_med l_max < <(kb_stats "$tmp/1000")
written=$(find "$tmp/1000" -name '*.jpg' | wc -l)
say ""
say "## Size limit, max side 1000, quality 75"
say ""
say "| run | wall s | CPU s | copies | KiB min / median / max |"
say "|---|---|---|---|---|"
say "| no limit | $(secs "${wall[nolimit]}") | $(secs "${cpu[nolimit]}") | ${#photos[@]} | $n_min / $n_med / $n_max |"
say "| --max-kb 80 | $(secs "${wall[limit]}") | $(secs "${cpu[limit]}") | $written | $l_min / $l_med / $l_max |"
say ""
say "Limit / no limit: $(ratio "${wall[limit]}" "${wall[nolimit]}") wall. Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)."
