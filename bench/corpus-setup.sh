# Shared set-up of the corpus benchmarks, sourced after common.sh and bench_build with `report`,
# `log` and `tmp` set: fetches the corpus and the 100 MP photo, empties the scratch folder, the
# report and the log.
"$here/fetch-corpus.sh" >&2
"$here/make-100mp.sh" >&2
corpus=$here/cache/corpus
big=$here/cache/baseline-100mp.jpg

rm -rf "$tmp"
mkdir -p "$tmp"
: >"$report"
: >"$log"
