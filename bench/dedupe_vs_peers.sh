#!/usr/bin/env bash
# Times our folder clean-up against jdupes, fdupes and rdfind on three corpora, and measures the
# memory the index needs per file and the speed of its MD5 against md5sum.
#   bench/dedupe_vs_peers.sh [OLD_DEDUPE_BENCH]
# With the dedupe-bench of an older build, our survivors are also checked against its. The work
# folder (BENCH_DIR, default /tmp) needs about 16 GB.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
install_packages jdupes fdupes rdfind time coreutils
scripts/build.sh >/dev/null
WORK=$(mktemp -d "${BENCH_DIR:-/tmp}/brindle-bench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
# A copy of the program, so that a rebuild meanwhile cannot change what is measured.
BENCH=$WORK/dedupe-bench
cp build/bench/dedupe-bench "$BENCH"
OLD=()
[ $# -ge 1 ] && OLD=(--old "$1")

for corpus in "mixed 20000" "download 10000" "small 200000"; do
  set -- $corpus
  echo "== $1: $2 files"
  python3 bench/make_corpus.py "$WORK/corpus" "$2" --kind "$1"
  python3 bench/compare_tools.py "$WORK/corpus" "$WORK" "$BENCH" "${OLD[@]}"
  rm -rf "$WORK/corpus" "$WORK/copy"
  echo
done

echo "== Memory per registered file (100000 files of 1 to 8 KB)"
python3 bench/make_corpus.py "$WORK/small" 100000 --kind small
mkdir -p "$WORK/empty"
rss_kb() { /usr/bin/time -f "%M" "$@" 2>&1 >/dev/null | tail -n 1; }
base=$(rss_kb "$BENCH" -r "$WORK/empty")
full=$(rss_kb "$BENCH" -r "$WORK/small")
files=$(find "$WORK/small" -type f | wc -l)
echo "| peak RSS, empty folder | peak RSS, $files files | bytes per file (peak / files) | bytes per file above the empty run |"
echo "|---|---|---|---|"
echo "| $base KB | $full KB | $((full * 1024 / files)) | $(((full - base) * 1024 / files)) |"

echo
echo "== MD5 of a 1 GB file: our digest loop against md5sum (warm cache, median of 3)"
head -c 1073741824 /dev/urandom >"$WORK/big"
cat "$WORK/big" >/dev/null
median() { sort -n | sed -n 2p; }
ours=$(for _ in 1 2 3; do "$BENCH" --md5 "$WORK/big" | sed 's/.*seconds=//'; done | median)
theirs=$(for _ in 1 2 3; do
  /usr/bin/time -f "%e" md5sum "$WORK/big" 2>&1 >/dev/null | tail -n 1; done | median)
echo "| ours (s) | md5sum (s) | ratio ours/md5sum |"
echo "|---|---|---|"
echo "| $ours | $theirs | $(python3 -c "print(f'{$ours / $theirs:.2f}')") |"
