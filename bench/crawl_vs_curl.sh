#!/usr/bin/env bash
# Times a thread crawl of 300 images (about 200 MB) through the real window against curl fetching
# the same addresses in one process over one connection, both from the test board server on
# loopback, and prints the medians of 3 runs.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
source scripts/board_server.sh
install_packages curl xvfb xauth
scripts/build.sh >/dev/null
# In memory by default, so that both sides measure transfer and window work, not disk writeback.
default_dir=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && default_dir=/dev/shm
WORK=$(mktemp -d "${BENCH_DIR:-$default_dir}/brindle-crawl-bench-XXXXXX")
cleanup() {
  stop_board_server "$WORK"
  rm -rf "$WORK"
}
trap cleanup EXIT
HOST=$(board_host)

python3 scripts/make_thread_site.py "$WORK/site" "$HOST" 1 300 20000 1500000 --seed 300
cp "$WORK/site/urls-1.txt" "$WORK/site/urls.txt"

start_board_server "$WORK/site" "$WORK"
cat "$WORK"/site/i."$HOST"/chan/nat/src/*.jpg >/dev/null  # warm cache for both

# Runs alternate between the two, so that both meet the same state of the machine.
for run in 1 2 3; do
  mkdir -p "$WORK/ours"
  ${BENCH_WRAP:-} xvfb-run -a build/bench/crawl-bench nat 1 "$WORK/ours" 1 2>/dev/null |
    tee -a "$WORK/ours.txt"
  mv "$WORK/ours/run-1" "$WORK/ours-$run"
  mkdir -p "$WORK/curl-$run"
  awk -v dir="$WORK/curl-$run" '{ n = $0; sub(/.*\//, "", n); print "url = \"" $0 "\""; print "output = \"" dir "/" n "\"" }' \
    "$WORK/site/urls.txt" >"$WORK/curl.conf"
  start=$(date +%s.%N)
  curl -s -f -H "User-Agent: BrindleCrawler" -K "$WORK/curl.conf"
  end=$(date +%s.%N)
  python3 -c "print(f'curl seconds={$end - $start:.3f}')" | tee -a "$WORK/curl.txt"
done
for run in 1 2 3; do
  diff -rq "$WORK/ours-$run" "$WORK/curl-$run" >/dev/null || { echo "downloads differ"; exit 1; }
done

python3 - "$WORK/ours.txt" "$WORK/curl.txt" <<'PY'
import re, statistics, sys
def median(path):
    return statistics.median(float(m) for m in re.findall(r"seconds=([0-9.]+)", open(path).read()))
ours, curl = median(sys.argv[1]), median(sys.argv[2])
print("\n| thread crawl through the window (s) | curl, one process (s) | ratio ours/curl |")
print("|---|---|---|")
print(f"| {ours:.2f} | {curl:.2f} | {ours / curl:.2f} |")
PY
