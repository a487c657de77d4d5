#!/usr/bin/env bash
# One benchmark run: speed, memory and quality of zentavo-shrink at max side 1000 (quality also on
# odd-size crops at other max sides) against the
# libjpeg decode floor (djpeg -scale M/8 at our own pre-shrink) and vipsthumbnail, on real
# photographs (fetch-corpus.sh) and a 100 MP baseline JPEG (make-100mp.sh).
# Usage: bench/run.sh [BUILD_DIR]     (default build-bench, built here as Release)
# Env:   BENCH_REPS (default 7): timed repetitions per measurement; medians are reported.
# Writes a markdown report to stdout and bench/out/report.md; scratch files go to bench/out/run/.
# Timings are whole-process wall times with the photos in the page cache. Ours runs with the
# processor's best kernels, and in tables a and d also with those of older PCs (ZENTAVO_SIMD).
set -euo pipefail
unset ZENTAVO_SIMD  # the default rows get the default kernels
. "$(dirname "$0")/common.sh"
reps=${BENCH_REPS:-7}
maxside=1000
out=$here/out
report=$out/report.md
log=$out/tools.log
tmp=$out/run  # this script's scratch; other scripts keep theirs beside it in bench/out/

# ---- set-up -------------------------------------------------------------------------------
bench_build "${1:-}"
# shellcheck source=bench/corpus-setup.sh
. "$here/corpus-setup.sh"

# Runs a command with its output discarded (stderr to the log); prints "wall_µs cpu_µs".
measure() {
  local line
  line=$(timed "$@" 2>>"$log") || die "failed: $* (see $log)"
  echo "${line% *}"
}

photos=("$corpus"/*.jpg)
[ ${#photos[@]} -gt 0 ] || die "empty corpus"
"$shrink" --version >/dev/null 2>&1 || die "$shrink does not run yet"

declare -A dims copy pre
for f in "${photos[@]}"; do
  read -r w h tw th m < <("$info" "$f" "$maxside")
  n=$(basename "$f")
  dims[$n]=${w}x${h}; copy[$n]=${tw}x${th}; pre[$n]=$m
done

say "# Benchmark: max side $maxside"
say ""
say "$(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo '?'),"
say "$(nproc) cores ($(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)),"
say "libjpeg-turbo $(dpkg-query -W -f='${Version}' libjpeg62-turbo), $(vips --version 2>/dev/null)."
say "${#photos[@]} photographs, medians of $reps runs, whole-process wall time, warm page cache;"
say "load average at start: $(cut -d' ' -f1-3 /proc/loadavg) (other work on the machine skews times)."
say "Decode floor: \`djpeg -scale M/8\` to /dev/null with M = our own pre-shrink (the smallest M of 1, 2, 4"
say "leaving at least a two-fold reduction on both sides for the area averaging, else 8)."

# ---- a) per image ---------------------------------------------------------------------------
note "a) per-image times"
single=$tmp/single
mkdir -p "$single/vips"
say ""
say "## a) Per image, one process per image (ours: --jobs 1)"
say ""
say "| photo | size | copy | M | ours ms | floor ms | vips ms | ours/floor | ours/vips | CPU ms ours / floor / vips | CPU ours/floor | sse2 / portable ms | sse2/floor / portable/floor |"
say "|---|---|---|---|---|---|---|---|---|---|---|---|---|"
sum_ours=0; sum_floor=0; sum_vips=0; cpu_ours=0; cpu_floor=0; cpu_vips=0; sum_sse2=0; sum_portable=0
add() { awk -v a="$1" -v b="$2" 'BEGIN {print a + b}'; }
decimals2() { awk -v x="$1" 'BEGIN {printf "%.2f", x}'; }
for f in "${photos[@]}"; do
  n=$(basename "$f")
  # Each photo gets its own folder: the copy lands beside it in <folder>/<max side>/.
  work=$single/${n%.jpg}
  mkdir -p "$work"
  cp "$f" "$work/$n"
  # --force: every repetition makes the copy again instead of finding it up to date.
  ours_cmd=("$shrink" --max-side "$maxside" --jobs 1 --force "$work/$n")
  floor_cmd=(djpeg -scale "${pre[$n]}/8" -outfile /dev/null "$f")
  vips_cmd=(vipsthumbnail --size "${maxside}x${maxside}" -o "$single/vips/%s.jpg" "$f")
  measure "${ours_cmd[@]}" >/dev/null  # warm-up, and proof that it converts
  [ -s "$work/$maxside/$n" ] || die "no copy of $n written"
  measure "${floor_cmd[@]}" >/dev/null
  w_ours=(); w_floor=(); w_vips=(); c_ours=(); c_floor=(); c_vips=(); w_sse2=(); w_portable=()
  # Ours, the floor and ours with the SSE2 and the portable kernels take turns, the order turning
  # with every repetition, so each follows the others equally often; vips, far heavier (several
  # threads, about 250 MB), runs its repetitions after them: run in between, its cache and memory
  # traffic made the next command slower by a tenth and more.
  for ((r = 0; r < reps; r++)); do
    for ((i = 0; i < 4; i++)); do
      case $(((r + i) % 4)) in
        0) read -r w c < <(measure "${ours_cmd[@]}"); w_ours+=("$w"); c_ours+=("$c") ;;
        1) read -r w c < <(measure "${floor_cmd[@]}"); w_floor+=("$w"); c_floor+=("$c") ;;
        2) read -r w _ < <(ZENTAVO_SIMD=sse2 measure "${ours_cmd[@]}"); w_sse2+=("$w") ;;
        3) read -r w _ < <(ZENTAVO_SIMD=portable measure "${ours_cmd[@]}"); w_portable+=("$w") ;;
      esac
    done
  done
  measure "${vips_cmd[@]}" >/dev/null
  for ((r = 0; r < reps; r++)); do
    read -r w c < <(measure "${vips_cmd[@]}"); w_vips+=("$w"); c_vips+=("$c")
  done
  o=$(median "${w_ours[@]}"); fl=$(median "${w_floor[@]}"); v=$(median "${w_vips[@]}")
  co=$(median "${c_ours[@]}"); cf=$(median "${c_floor[@]}"); cv=$(median "${c_vips[@]}")
  # Per photo, the ratios are medians of the ratios within each repetition: a burst of other work
  # on the machine then spoils one pair instead of one side of the comparison.
  q_floor=(); q_vips=(); q_cpu=(); q_sse2=(); q_portable=()
  for ((r = 0; r < reps; r++)); do
    q_floor+=("$(awk -v a="${w_ours[r]}" -v b="${w_floor[r]}" 'BEGIN {print a / b}')")
    q_sse2+=("$(awk -v a="${w_sse2[r]}" -v b="${w_floor[r]}" 'BEGIN {print a / b}')")
    q_portable+=("$(awk -v a="${w_portable[r]}" -v b="${w_floor[r]}" 'BEGIN {print a / b}')")
    q_vips+=("$(awk -v a="${w_ours[r]}" -v b="${w_vips[r]}" 'BEGIN {print a / b}')")
    q_cpu+=("$(awk -v a="${c_ours[r]}" -v b="${c_floor[r]}" 'BEGIN {print a / b}')")
  done
  sum_ours=$(add "$sum_ours" "$o"); sum_floor=$(add "$sum_floor" "$fl"); sum_vips=$(add "$sum_vips" "$v")
  cpu_ours=$(add "$cpu_ours" "$co"); cpu_floor=$(add "$cpu_floor" "$cf"); cpu_vips=$(add "$cpu_vips" "$cv")
  os=$(median "${w_sse2[@]}"); op=$(median "${w_portable[@]}")
  sum_sse2=$(add "$sum_sse2" "$os"); sum_portable=$(add "$sum_portable" "$op")
  say "| $n | ${dims[$n]} | ${copy[$n]} | ${pre[$n]} | $(ms "$o") | $(ms "$fl") | $(ms "$v") | $(decimals2 "$(median "${q_floor[@]}")") | $(decimals2 "$(median "${q_vips[@]}")") | $(ms "$co") / $(ms "$cf") / $(ms "$cv") | $(decimals2 "$(median "${q_cpu[@]}")") | $(ms "$os") / $(ms "$op") | $(decimals2 "$(median "${q_sse2[@]}")") / $(decimals2 "$(median "${q_portable[@]}")") |"
done
say "| **sum** | | | | **$(ms "$sum_ours")** | **$(ms "$sum_floor")** | **$(ms "$sum_vips")** | **$(ratio "$sum_ours" "$sum_floor")** | **$(ratio "$sum_ours" "$sum_vips")** | **$(ms "$cpu_ours") / $(ms "$cpu_floor") / $(ms "$cpu_vips")** | **$(ratio "$cpu_ours" "$cpu_floor")** | **$(ms "$sum_sse2") / $(ms "$sum_portable")** | **$(ratio "$sum_sse2" "$sum_floor") / $(ratio "$sum_portable" "$sum_floor")** |"
say ""
say "CPU = user + system time of the process (vipsthumbnail runs several threads). Per photo, the ratios"
say "are medians of the ratios within each repetition; on the sum row, ratios of the summed medians."
say "sse2 and portable: ours with ZENTAVO_SIMD=sse2 and =portable, the kernels of older PCs (wall time)."
say ""
say "| kernels | ours sum ms | floor sum ms | ours/floor | goal | |"
say "|---|---|---|---|---|---|"
say "| $("$shrink" --version | sed -n 's/^scaler kernels: //p') (default) | $(ms "$sum_ours") | $(ms "$sum_floor") | $(ratio "$sum_ours" "$sum_floor") | | |"
say "| ZENTAVO_SIMD=sse2 | $(ms "$sum_sse2") | $(ms "$sum_floor") | $(ratio "$sum_sse2" "$sum_floor") | <= 1.15 | **$(verdict "$(ratio "$sum_sse2" "$sum_floor")" "<=" 1.15)** |"
say "| ZENTAVO_SIMD=portable | $(ms "$sum_portable") | $(ms "$sum_floor") | $(ratio "$sum_portable" "$sum_floor") | <= 1.5 | **$(verdict "$(ratio "$sum_portable" "$sum_floor")" "<=" 1.5)** |"

# ---- b) peak memory, 100 MP baseline ----------------------------------------------------------
note "b) peak memory on the 100 MP baseline"
read -r bw bh btw bth bm < <("$info" "$big" "$maxside")
bigwork=$tmp/big
mkdir -p "$bigwork"
cp "$big" "$bigwork/"
rss_of() {  # prints "maxRSS_KiB wall_s" of one run
  local line wall cpu rss
  line=$(timed "$@" 2>>"$log") || die "failed: $*"
  read -r wall cpu rss <<<"$line"
  echo "$rss $(secs "$wall")"
}
read -r rss_ours t_big_ours < <(rss_of "$shrink" --max-side "$maxside" --jobs 1 "$bigwork/$(basename "$big")")
read -r rss_floor t_big_floor < <(rss_of djpeg -scale "$bm/8" -outfile /dev/null "$big")
read -r rss_vips t_big_vips < <(rss_of vipsthumbnail --size "${maxside}x${maxside}" -o "$bigwork/vips-%s.jpg" "$big")
say ""
say "## b) Peak memory, ${bw}x${bh} baseline JPEG ($(awk -v w="$bw" -v h="$bh" 'BEGIN {printf "%.1f", w * h / 1e6}') MP) to ${btw}x${bth} (M = $bm)"
say ""
say "| process | max RSS MB | wall s |"
say "|---|---|---|"
say "| zentavo-shrink --jobs 1 | $(mb "$rss_ours") | $t_big_ours |"
say "| djpeg -scale $bm/8 (floor) | $(mb "$rss_floor") | $t_big_floor |"
say "| vipsthumbnail | $(mb "$rss_vips") | $t_big_vips |"
say ""
say "Goal: ours <= 24 MB (10^6 bytes) for the whole process: **$(verdict "$(mb "$rss_ours")" "<=" 24)**."

# ---- c) quality ---------------------------------------------------------------------------
note "c) PSNR at quality 100"
qual=$tmp/quality
mkdir -p "$qual/vips"
cp "${photos[@]}" "$qual/"
"$shrink" --max-side "$maxside" --quality 100 "$qual"/*.jpg >/dev/null 2>>"$log" || die "quality run failed (see $log)"
# Prints "Y Cb Cr" of the smallest margin ours - vips over the given "ours_Y ours_Cb ours_Cr vips_Y vips_Cb vips_Cr" lines.
# Planes that are inf on both sides (grey photos) count as a margin of 0.
margins() { awk '{for (p = 1; p <= 3; p++) {d = ($p == "inf" && $(p + 3) == "inf") ? 0 : $p - $(p + 3); if (NR == 1 || d < m[p]) m[p] = d}} END {printf "%+.2f %+.2f %+.2f\n", m[1], m[2], m[3]}'; }
say ""
say "## c) PSNR against the exact floating-point area average of the full-size decode"
say ""
say "Both encoded at quality 100 (ours \`--quality 100\`, vips \`out.jpg[Q=100]\`); each compared at its own size."
say "Planes: BT.601 full-range Y, Cb, Cr of the decoded RGB (grey photos: Cb = Cr = 128, so inf)."
say ""
say "| photo | ours size | ours Y / Cb / Cr dB | vips size | vips Y / Cb / Cr dB | ours - vips Y / Cb / Cr |"
say "|---|---|---|---|---|---|"
: >"$tmp/margins.txt"
for f in "${photos[@]}"; do
  n=$(basename "$f")
  vipsthumbnail --size "${maxside}x${maxside}" -o "$qual/vips/%s.jpg[Q=100]" "$f" 2>>"$log" || die "vipsthumbnail failed on $n"
  read -r yo bo ro so < <("$quality" "$f" "$qual/$maxside/$n")
  read -r yv bv rv sv < <("$quality" "$f" "$qual/vips/$n")
  echo "$yo $bo $ro $yv $bv $rv" >>"$tmp/margins.txt"
  d=$(echo "$yo $bo $ro $yv $bv $rv" | margins)
  say "| $n | $so | $yo / $bo / $ro | $sv | $yv / $bv / $rv | ${d// / \/ } |"
done
read -r wy wb wr < <(margins <"$tmp/margins.txt")
missed=$(awk '{for (p = 1; p <= 3; p++) if ($p != "inf" && $p < $(p + 3)) n++} END {print n + 0}' "$tmp/margins.txt")
say ""
say "Goal: ours >= vips on every photo and plane: **$( [ "$missed" -eq 0 ] && echo met || echo "MISSED $missed times")** (smallest margins Y $wy, Cb $wb, Cr $wr dB)."

# ---- d) whole corpus --------------------------------------------------------------------------
note "d) whole-corpus wall time"
run=$tmp/corpus-run
mkdir -p "$run/corpus" "$run/vips"
cp "${photos[@]}" "$run/corpus/"
# Two halves of equal weight for the two-process references: by size, largest first, dealt alternately.
half_a=(); half_b=(); i=0
while read -r _ f; do
  if ((i++ % 2 == 0)); then half_a+=("$f"); else half_b+=("$f"); fi
done < <(for f in "${photos[@]}"; do echo "$(stat -c %s "$f") $f"; done | sort -rn)
for f in "${half_a[@]}"; do echo "${pre[$(basename "$f")]} $f"; done >"$tmp/half-a.txt"
for f in "${half_b[@]}"; do echo "${pre[$(basename "$f")]} $f"; done >"$tmp/half-b.txt"
# The floor process of one half: djpeg on each of its files in turn, each at its own pre-shrink.
floor_script='while read -r m f; do djpeg -scale "$m/8" -outfile /dev/null "$f" || exit 1; done <"$1"'
two() {  # runs the vips or the floor reference as two processes, one per half, at once
  local a b
  if [ "$1" = vips ]; then
    timed vipsthumbnail --size "${maxside}x${maxside}" -o "$run/vips/%s.jpg" "${half_a[@]}" \
      >"$tmp/rss-a.txt" 2>>"$log" & a=$!
    timed vipsthumbnail --size "${maxside}x${maxside}" -o "$run/vips/%s.jpg" "${half_b[@]}" \
      >"$tmp/rss-b.txt" 2>>"$log" & b=$!
  else
    timed bash -c "$floor_script" _ "$tmp/half-a.txt" >"$tmp/rss-a.txt" 2>>"$log" & a=$!
    timed bash -c "$floor_script" _ "$tmp/half-b.txt" >"$tmp/rss-b.txt" 2>>"$log" & b=$!
  fi
  wait "$a" && wait "$b"
}
t_ours=(); t_vips=(); t_floor=(); c_ours=(); c_vips=(); c_floor=()
rss_ours_c=0; rss_vips_c=0; rss_floor_c=0
declare -A t_kernels c_kernels rss_kernels  # ours with the kernels of older PCs, by ZENTAVO_SIMD
older_kernels=(sse2 portable)
for k in "${older_kernels[@]}"; do t_kernels[$k]=""; c_kernels[$k]=""; rss_kernels[$k]=0; done
# Over files of timed's "wall_µs cpu_µs maxRSS_KiB" lines (and earlier maxima as one-field lines).
maxrss() { awk '{print $NF}' "$@" | sort -n | tail -1; }
cpu_us() { awk '{s += $2} END {printf "%d", s}' "$@"; }  # user + sys of the processes
for ((r = 0; r <= reps; r++)); do  # run 0 warms up
  rm -rf "$run/$maxside"
  t0=${EPOCHREALTIME/./}
  timed "$shrink" --max-side "$maxside" "$run/corpus" >"$tmp/rss-ours.txt" 2>>"$log" || die "corpus run failed (see $log)"
  t1=${EPOCHREALTIME/./}
  two vips || die "vipsthumbnail corpus run failed (see $log)"
  t2=${EPOCHREALTIME/./}
  rss_vips_c=$(maxrss "$tmp/rss-a.txt" "$tmp/rss-b.txt" <(echo "$rss_vips_c"))
  cpu_vips=$(cpu_us "$tmp/rss-a.txt" "$tmp/rss-b.txt")
  two floor || die "djpeg corpus run failed (see $log)"
  t3=${EPOCHREALTIME/./}
  [ "$(find "$run/$maxside" -name '*.jpg' | wc -l)" -eq ${#photos[@]} ] || die "corpus run wrote too few copies"
  rss_ours_c=$(maxrss "$tmp/rss-ours.txt" <(echo "$rss_ours_c"))
  rss_floor_c=$(maxrss "$tmp/rss-a.txt" "$tmp/rss-b.txt" <(echo "$rss_floor_c"))
  for k in "${older_kernels[@]}"; do
    rm -rf "$run/$maxside"
    t4=${EPOCHREALTIME/./}
    ZENTAVO_SIMD=$k timed "$shrink" --max-side "$maxside" "$run/corpus" >"$tmp/rss-ours.txt" 2>>"$log" || die "corpus run ($k) failed (see $log)"
    t5=${EPOCHREALTIME/./}
    rss_kernels[$k]=$(maxrss "$tmp/rss-ours.txt" <(echo "${rss_kernels[$k]}"))
    ((r == 0)) && continue
    t_kernels[$k]+=" $((t5 - t4))"; c_kernels[$k]+=" $(cpu_us "$tmp/rss-ours.txt")"
  done
  ((r == 0)) && continue
  t_ours+=($((t1 - t0))); t_vips+=($((t2 - t1))); t_floor+=($((t3 - t2)))
  c_ours+=("$(cpu_us "$tmp/rss-ours.txt")"); c_vips+=("$cpu_vips"); c_floor+=("$(cpu_us "$tmp/rss-a.txt" "$tmp/rss-b.txt")")
done
o=$(median "${t_ours[@]}"); v=$(median "${t_vips[@]}"); fl=$(median "${t_floor[@]}")
best() { printf '%s\n' "$@" | sort -n | head -1; }
say ""
say "## d) Whole corpus (${#photos[@]} photographs), $(nproc) cores"
say ""
say "| run | wall s (median) | wall s (best) | CPU s (user+sys) | peak RSS MB (largest process) |"
say "|---|---|---|---|---|"
say "| zentavo-shrink --max-side $maxside CORPUS (one process, all cores) | $(secs "$o") | $(secs "$(best "${t_ours[@]}")") | $(secs "$(median "${c_ours[@]}")") | $(mb "$rss_ours_c") |"
say "| vipsthumbnail, two processes over halves | $(secs "$v") | $(secs "$(best "${t_vips[@]}")") | $(secs "$(median "${c_vips[@]}")") | $(mb "$rss_vips_c") |"
say "| djpeg -scale M/8 (floor), two processes over halves | $(secs "$fl") | $(secs "$(best "${t_floor[@]}")") | $(secs "$(median "${c_floor[@]}")") | $(mb "$rss_floor_c") |"
declare -A o_kernels
for k in "${older_kernels[@]}"; do
  # shellcheck disable=SC2086  # the lists are words
  o_kernels[$k]=$(median ${t_kernels[$k]})
  # shellcheck disable=SC2086
  say "| ZENTAVO_SIMD=$k zentavo-shrink ... (as the first row) | $(secs "${o_kernels[$k]}") | $(secs "$(best ${t_kernels[$k]})") | $(secs "$(median ${c_kernels[$k]})") | $(mb "${rss_kernels[$k]}") |"
done
say ""
say "Goals on the medians:"
say ""
say "| ratio | value | goal | |"
say "|---|---|---|---|"
say "| ours / vips | $(ratio "$o" "$v") | <= 0.67 | **$(verdict "$(ratio "$o" "$v")" "<=" 0.67)** |"
say "| ours / floor | $(ratio "$o" "$fl") | <= 1.2 | **$(verdict "$(ratio "$o" "$fl")" "<=" 1.2)** |"
for k in "${older_kernels[@]}"; do
  say "| ours ($k) / floor | $(ratio "${o_kernels[$k]}" "$fl") | (goals in table a) | |"
done
say ""

# ---- d) the same batches by the Windows build under Wine ------------------------------------
note "d) under Wine (bench/wine.sh)"
BENCH_WINE_REPORT=$report shrink=$shrink timed=$timed "$here/wine.sh"
# ---- d) the same corpus with the studio's mark ------------------------------------------------
note "d) with the mark (bench/mark.sh)"
BENCH_MARK_REPORT=$report shrink=$shrink timed=$timed info=$info make_logo=$make_logo "$here/mark.sh"
# ---- e) odd sizes ---------------------------------------------------------------------------
note "e) PSNR of odd-size crops"
crops=$tmp/crops
mkdir -p "$crops"
say ""
say "## e) Crops whose sides end in partial blocks, at each pre-shrink"
say ""
say "Corpus photos cropped with \`jpegtran -crop WxH+0+0\` to sides of 8k (aligned), 8k+5 and 8k+3, reduced at"
say "max sides that use each pre-shrink M/8, quality 100, luma PSNR as in c). Goals: ours >= vips, and each"
say "odd crop within 1.5 dB of the aligned crop of the same photo at the same max side."
say ""
say "| crop | max side | M | ours Y dB | vips Y dB | ours - vips | odd - aligned |"
say "|---|---|---|---|---|---|---|"
crop_missed=0
# photo, aligned crop size, max sides (one per pre-shrink: 1/8, 2/8, 4/8, none)
while read -r photo aw ah sides; do
  f=$corpus/$photo
  [ -f "$f" ] || continue
  for extra in 0 5 3; do
    w=$((aw + extra)); h=$((ah + extra))
    c=$crops/${photo%.jpg}_${w}x${h}.jpg
    jpegtran -crop "${w}x${h}+0+0" -copy none -outfile "$c" "$f" 2>>"$log" || die "jpegtran failed on $photo"
    read -r cw ch _ _ _ < <("$info" "$c" 1)
    [ "$cw" = "$w" ] && [ "$ch" = "$h" ] || die "crop of $photo is ${cw}x${ch}, not ${w}x${h}"
  done
  for side in $sides; do
    for extra in 0 5 3; do
      w=$((aw + extra)); h=$((ah + extra))
      c=$crops/${photo%.jpg}_${w}x${h}.jpg
      n=$(basename "$c")
      read -r _ _ _ _ m < <("$info" "$c" "$side")
      "$shrink" --max-side "$side" --quality 100 "$c" >/dev/null 2>>"$log" || die "crop run failed (see $log)"
      vipsthumbnail --size "${side}x${side}" -o "$crops/vips-$side-%s.jpg[Q=100]" "$c" 2>>"$log" || die "vipsthumbnail failed on $n"
      read -r yo _ _ _ < <("$quality" "$c" "$crops/$side/$n")
      read -r yv _ _ _ < <("$quality" "$c" "$crops/vips-$side-$n")
      [ "$extra" -eq 0 ] && aligned=$yo
      d=$(awk -v a="$yo" -v b="$yv" 'BEGIN {printf "%+.2f", a - b}')
      o=$(awk -v a="$yo" -v b="$aligned" 'BEGIN {printf "%+.2f", a - b}')
      awk -v a="$yo" -v b="$yv" -v o="$o" 'BEGIN {exit !(a >= b && o >= -1.5)}' || crop_missed=$((crop_missed + 1))
      say "| ${n%.jpg} | $side | $m | $yo | $yv | $d | $( [ "$extra" -eq 0 ] && echo "(aligned)" || echo "$o") |"
    done
  done
done <<'CROPS'
ColorfulCups_2560x1600.jpg 2552 1592 150 300 600 1000
Path_2560x1600.jpg 2552 1592 150 300 600 1000
Volna_5120x2880.jpg 5112 2872 300 600 1000 2000
SafeLanding_5120x2880.jpg 5112 2872 300 600 1000 2000
CROPS
say ""
say "Goals: **$( [ "$crop_missed" -eq 0 ] && echo met || echo "MISSED on $crop_missed rows")**."

say ""
say "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)."
note "report written to $report"
