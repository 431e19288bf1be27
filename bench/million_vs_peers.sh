#!/usr/bin/env bash
# A million files: our clean-up without a window (build/bench/dedupe-bench) and through
# brindle-crawl (`-r --delete --clean`) against jdupes, fdupes and rdfind in the same run, with
# wall time and peak resident memory, on a warm cache.
#   bench/million_vs_peers.sh
# The corpus: FILES files (default 1,000,000) of 16 B to 64 KiB in 1,000 folders, 10% exact
# copies (make_corpus.py --kind tiny), about 11 GB on disk for a million, made on disk in
# BENCH_DIR (default /tmp), not in memory. Every tool runs on a fresh hard-linked copy, after the
# corpus has been read once (compare_tools.py), RUNS times each (default 3), in turn. A tool that
# takes longer than PEER_TIMEOUT seconds (default 1800) is stopped and shown as capped. It takes
# an hour or more: run it when the machine is otherwise quiet, and quote the load average it
# prints at its start and end. CORPUS=DIR uses (and keeps) a corpus made before by
#   python3 bench/make_corpus.py DIR 1000000 --kind tiny
# on the same file system as BENCH_DIR, instead of making one.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
install_packages jdupes fdupes rdfind time coreutils
scripts/build.sh >/dev/null
FILES=${FILES:-1000000}
WORK=$(mktemp -d "${BENCH_DIR:-/tmp}/brindle-million-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
# About 11 KB of disk per file (data and blocks), and the copies' folders and links.
need_kb=$((FILES * 12))
[ -z "${CORPUS:-}" ] || need_kb=$((FILES / 100))
free_kb=$(df -Pk "$WORK" | awk 'NR == 2 { print $4 }')
if [ "$free_kb" -lt "$need_kb" ]; then
  echo "$WORK has $((free_kb / 1048576)) GB free; the corpus needs about $((need_kb / 1048576)) GB"
  exit 1
fi
# Copies of the programs, so that a rebuild meanwhile cannot change what is measured.
cp build/bench/dedupe-bench build/brindle-crawl "$WORK/"
machine() {
  echo "$(date -u '+%F %H:%M') UTC, load average $(cut -d ' ' -f 1-3 /proc/loadavg);" \
    "$(nproc) cores of $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)," \
    "$(awk '/MemTotal/ { printf "%.0f GB", $2 / 1048576 }' /proc/meminfo)"
}
corpus=${CORPUS:-$WORK/corpus}
echo "== $FILES files of 16 B to 64 KiB in 1,000 folders, 10% copies; start: $(machine)"
[ -n "${CORPUS:-}" ] || python3 bench/make_corpus.py "$corpus" "$FILES" --kind tiny
echo "corpus ready: $(machine)"
python3 bench/compare_tools.py "$corpus" "$WORK" "$WORK/dedupe-bench" \
  --cli "$WORK/brindle-crawl" --memory --no-rescan --runs "${RUNS:-3}" \
  --timeout "${PEER_TIMEOUT:-1800}"
echo "end: $(machine)"
