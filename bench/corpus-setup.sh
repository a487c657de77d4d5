# Shared set-up of the corpus benchmarks, sourced after common.sh and bench_build with `report`,
# `log` and `tmp` set: fetches the corpus and the 100 MP photo, empties the scratch folder, the
# report and the log, and defines the helpers the reports are written with.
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
