#!/usr/bin/env bash
# The Windows build under Wine against the Linux build on the same photos: the bench corpus and
# 15 large photos (24 to 40 MP, bench/make-large.sh), each with all cores and with --jobs 1.
# Usage: bench/wine.sh [BUILD_DIR]   (Linux build, default build-bench; the Windows build is
#        $BENCH_WINDOWS_BUILD, default build-windows, built when missing)
# Env:   BENCH_REPS (default 7). Report: stdout and bench/out/wine.md (bench/run.sh appends the
#        same table to its own report after table d).
# The two alternate which goes first in each repetition; one run of each warms up first. Wine's
# own start (a `--version` run, median of the repetitions) is taken off the Windows wall times.
set -euo pipefail
unset ZENTAVO_SIMD
. "$(dirname "$0")/common.sh"
reps=${BENCH_REPS:-7}
maxside=1000
out=$here/out
report=${BENCH_WINE_REPORT:-$out/wine.md}
log=$out/wine-tools.log
tmp=$out/wine
mkdir -p "$out"
[ -n "${BENCH_WINE_REPORT:-}" ] || : >"$report"
: >"$log"
[ -n "${shrink:-}" ] || bench_build "${1:-}"
"$here/fetch-corpus.sh" >/dev/null
"$here/make-large.sh" >/dev/null

winbuild=${BENCH_WINDOWS_BUILD:-$root/build-windows}
winexe=$winbuild/bin/zentavo-shrink.exe
if [ ! -f "$winexe" ]; then
  "$root/scripts/install-deps.sh" windows
  BUILD_TARGETS=zentavo-shrink "$root/scripts/build-windows.sh" "$winbuild" >&2
fi
wine_run=("$root/scripts/wine-run.sh" --prefix "$winbuild/wine")
# A wineserver kept running for the whole measurement, as it stays up between programs started
# one after another on a desktop: each run then pays Wine's process start, not its boot. (It
# fails when one already runs, which scripts/wine-run.sh keeps for 30 s after a program.)
WINEPREFIX=$winbuild/wine wineserver -p || true
trap 'WINEPREFIX=$winbuild/wine wineserver -k || true' EXIT
"${wine_run[@]}" "$winexe" --version >/dev/null 2>>"$log" || die "$winexe does not run under Wine"

measure() {
  local line
  line=$(timed "$@" 2>>"$log") || die "failed: $* (see $log)"
  echo "${line% *}"
}
best() { printf '%s\n' "$@" | sort -n | head -1; }

say ""
say "## Windows build under Wine ($(wine --version 2>/dev/null)) against the Linux build"
say ""
say "zentavo-shrink --max-side $maxside on a folder, medians and bests of $reps runs, user + system CPU"
say "beside them; Wine's own start (\`zentavo-shrink.exe --version\`, median) taken off the Windows"
say "times. Load average at start: $(cut -d' ' -f1-3 /proc/loadavg). Goal: Wine / Linux at most 1.3."
say ""
say "| photos | jobs | Linux wall s (median / best) | Wine wall s (median / best) | Linux CPU s | Wine CPU s | Wine / Linux (median / best) |"
say "|---|---|---|---|---|---|---|"

# compare NAME FOLDER JOBS: one row.
compare() {
  local name=$1 src=$2 jobs=$3 r i w c n
  local run=$tmp/$name
  rm -rf "$run" && mkdir -p "$run/photos"
  cp "$src"/*.jpg "$run/photos/"
  n=$(find "$run/photos" -name '*.jpg' | wc -l)
  local winphotos="Z:${run//\//\\}\\photos"
  local jobargs=(); [ "$jobs" = all ] || jobargs=(--jobs "$jobs")
  local t_lin=() t_win=() c_lin=() c_win=() t_start=()
  for ((r = 0; r <= reps; r++)); do
    for ((i = 0; i < 2; i++)); do
      rm -rf "$run/$maxside"
      if (((r + i) % 2 == 0)); then
        read -r w c < <(measure "$shrink" "${jobargs[@]}" --max-side "$maxside" "$run/photos")
        ((r > 0)) && { t_lin+=("$w"); c_lin+=("$c"); }
      else
        read -r w c < <(measure "${wine_run[@]}" "$winexe" "${jobargs[@]}" --max-side "$maxside" "$winphotos")
        ((r > 0)) && { t_win+=("$w"); c_win+=("$c"); }
      fi
      [ "$(find "$run/$maxside" -name '*.jpg' | wc -l)" -eq "$n" ] || die "$name: too few copies"
    done
    read -r w _ < <(measure "${wine_run[@]}" "$winexe" --version)
    ((r > 0)) && t_start+=("$w")
  done
  local start lin win lb wb
  start=$(median "${t_start[@]}")
  lin=$(median "${t_lin[@]}"); lb=$(best "${t_lin[@]}")
  win=$(($(median "${t_win[@]}") - start)); wb=$(($(best "${t_win[@]}") - start))
  say "| $name ($n) | $jobs | $(secs "$lin") / $(secs "$lb") | $(secs "$win") / $(secs "$wb") | $(secs "$(median "${c_lin[@]}")") | $(secs "$(median "${c_win[@]}")") | $(ratio "$win" "$lin") / $(ratio "$wb" "$lb") |"
}

for set in "corpus $here/cache/corpus" "large $here/cache/large"; do
  read -r name folder <<<"$set"
  note "Wine: $name"
  compare "$name" "$folder" all
  compare "$name" "$folder" 1
done
say ""
say "Wine is not Windows: this only catches gross costs of the Windows code."
