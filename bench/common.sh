# Shared set-up of every benchmark script, sourced first:
#   bench_build [BUILD_DIR]  installs the reference tools and builds the program and the bench
#                            helpers as Release into BUILD_DIR (default build-bench, a core build
#                            on first use); sets build, shrink, timed, quality, info, make_logo
#   timed CMD [ARG...]       runs CMD with its stdout discarded (stderr as the caller sends it);
#                            prints "wall_µs cpu_µs maxRSS_KiB" (cpu = user + system)
#   mb KIB, secs µs, ms µs   the units of every report: MB are 10^6 bytes
#   say TEXT, note TEXT, die TEXT
#                            a line of the report (stdout and $report), of progress, of failure
#   make_tree ROOT GROUPS PHOTO_DIR [ln|cp]
#                            the generated shoot tree: GROUPS folders, each holding the photos of
#                            PHOTO_DIR and 49 subfolders holding them too (GROUPS * 50 folders),
#                            as hard links (ln, the default: fast, no disk space) or copies
# Sets here (bench/) and root (the checkout).
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)

bench_build() {
  build=${1:-$root/build-bench}
  "$root/scripts/install-deps.sh" build bench
  local cmake_args=(-DCMAKE_BUILD_TYPE=Release -DZENTAVO_BENCH=ON)
  # A fresh folder gets the core only (the dialog is not measured); an existing one keeps its set-up.
  [ -f "$build/CMakeCache.txt" ] || cmake_args+=(-DZENTAVO_CORE_ONLY=ON)
  BUILD_TARGETS="zentavo-shrink bench_timed bench_quality bench_jpeg_info bench_make_logo" \
    "$root/scripts/build.sh" "$build" "${cmake_args[@]}" >&2
  shrink=$build/bin/zentavo-shrink
  timed=$build/bin/bench_timed
  quality=$build/bin/bench_quality
  info=$build/bin/bench_jpeg_info
  make_logo=$build/bin/bench_make_logo
}

timed() { "$timed" "$@"; }

mb() { awk -v k="$1" 'BEGIN {printf "%.1f", k * 1024 / 1e6}'; }  # KiB -> MB (10^6 bytes)
secs() { awk -v u="$1" 'BEGIN {printf "%.3f", u / 1e6}'; }
ms() { awk -v u="$1" 'BEGIN {printf "%.1f", u / 1000}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
verdict() { awk -v x="$1" -v op="$2" -v goal="$3" 'BEGIN {ok = (op == "<=") ? x <= goal : x >= goal; print ok ? "met" : "MISSED"}'; }

say() { printf '%s\n' "$*" | tee -a "$report"; }
note() { printf 'bench: %s\n' "$*" >&2; }
die() { printf 'bench: %s\n' "$*" >&2; exit 1; }

make_tree() {
  local tree=$1 groups=$2 photos=$3 how=${4:-ln} g s dir
  for ((g = 0; g < groups; g++)); do
    for ((s = 0; s <= 49; s++)); do
      dir=$tree/group-$g
      [ "$s" -gt 0 ] && dir=$dir/shoot-$s
      mkdir -p "$dir"
      if [ "$how" = cp ]; then cp "$photos"/* "$dir/"; else ln "$photos"/* "$dir/"; fi
    done
  done
}
