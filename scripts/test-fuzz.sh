#!/usr/bin/env bash
# Builds the fuzz target with clang (libFuzzer + AddressSanitizer + UndefinedBehaviorSanitizer)
# in build-fuzz and runs it over a fresh seed corpus for a fixed time. Exits non-zero when the
# fuzzer finds a crash, a leak, undefined behaviour, a hang or a broken result; the input that did
# it lands in build-fuzz/fuzz/artifacts/.
# Usage: scripts/test-fuzz.sh [SECONDS]   (default 45; ZENTAVO_FUZZ_SECONDS also works)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-${ZENTAVO_FUZZ_SECONDS:-45}}
dir=build-fuzz
jobs=$(( $(nproc) < 2 ? $(nproc) : 2 ))

generator=()
command -v ninja >/dev/null && [ ! -f "$dir/CMakeCache.txt" ] && generator=(-G Ninja)
CC=clang CXX=clang++ cmake -S . -B "$dir" "${generator[@]}" -DZENTAVO_CORE_ONLY=ON -DZENTAVO_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j "$jobs" --target convert_fuzzer make_seed_corpus

work=$dir/fuzz
rm -rf "$work/seeds" "$work/corpus"
mkdir -p "$work/seeds" "$work/corpus" "$work/artifacts"
scripts/make-seed-corpus.sh "$dir/bin/make_seed_corpus" "$work/seeds"

corpora=("$work/corpus" "$work/seeds")
[ -d tests/fuzz/regressions ] && corpora+=(tests/fuzz/regressions)
# -timeout: one input may take at most 10 s (a hang is a failure). -malloc_limit_mb: no single
# allocation may pass libjpeg's 1 GiB ceiling (ours stay far below it). -rss_limit_mb: the whole
# process, ASan's quarantine and shadow included, stays bounded.
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1} \
  "$dir/bin/convert_fuzzer" -max_total_time="$seconds" -timeout=10 -malloc_limit_mb=1100 -rss_limit_mb=2048 \
  -artifact_prefix="$work/artifacts/" -print_final_stats=1 "${corpora[@]}" 2>"$work/fuzz.log" || {
    status=$?
    tail -n 60 "$work/fuzz.log" >&2
    echo "test-fuzz: the fuzzer failed (exit $status); see $work/fuzz.log and $work/artifacts/" >&2
    exit 1
  }
grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|Done)' "$work/fuzz.log" || true
echo "test-fuzz: ${seconds}s of fuzzing found nothing"
