# Shared set-up of the corpus benchmarks, sourced with `here`, `root`, `build`, `report`, `log`
# and `tmp` set: installs the reference tools, builds a Release copy with the bench helpers in
# `build`, fetches the corpus and the 100 MP photo, empties the scratch folder, the report and the
# log, and defines the helpers the reports are written with.
"$root/scripts/install-deps.sh" build bench
cmake_args=(-DCMAKE_BUILD_TYPE=Release -DZENTAVO_BENCH=ON)
# A fresh folder gets the core only (the dialog is not measured); an existing one keeps its set-up.
[ -f "$build/CMakeCache.txt" ] || cmake_args+=(-DZENTAVO_CORE_ONLY=ON)
"$root/scripts/build.sh" "$build" "${cmake_args[@]}" >&2
shrink=$build/bin/zentavo-shrink
quality=$build/bin/bench_quality
info=$build/bin/bench_jpeg_info
timed=$build/bin/bench_timed
"$here/fetch-corpus.sh" >&2
"$here/make-100mp.sh" >&2
corpus=$here/cache/corpus
big=$here/cache/baseline-100mp.jpg

rm -rf "$tmp"
mkdir -p "$tmp"
: >"$report"
: >"$log"
say() { printf '%s\n' "$*" | tee -a "$report"; }
note() { printf 'bench: %s\n' "$*" >&2; }
die() { printf 'bench: %s\n' "$*" >&2; exit 1; }
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
secs() { awk -v u="$1" 'BEGIN {printf "%.3f", u / 1e6}'; }
ms() { awk -v u="$1" 'BEGIN {printf "%.1f", u / 1000}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
mb() { awk -v k="$1" 'BEGIN {printf "%.1f", k * 1024 / 1e6}'; }  # KiB -> MB (10^6 bytes)
verdict() { awk -v x="$1" -v op="$2" -v goal="$3" 'BEGIN {ok = (op == "<=") ? x <= goal : x >= goal; print ok ? "met" : "MISSED"}'; }
