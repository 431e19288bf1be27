#!/usr/bin/env bash
# Times one brindle-crawl run of 20 threads of 100 images each (20 to 200 KB) against
# `curl --parallel` fetching the same 2,000 addresses in one process, all from nginx on loopback,
# and prints a markdown row of medians and their ratio. Both must download the same bytes.
#
# Runs alternate between the two, RUNS times each (default 5). Settings and defaults:
#   RUNS=5 THREADS=20 IMAGES=100 PARALLEL=6 (curl's --parallel-max, brindle-crawl's -j)
#   BENCH_DIR   where the site and the downloads go (default /tmp: brindle-crawl refuses a
#               folder under /dev, /dev/shm included; 24 GiB of memory hold the 0.4 GB written,
#               so neither measures disk writeback)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
source scripts/board_server.sh
source bench/nginx_site.sh
install_packages curl nginx-light
scripts/build.sh >/dev/null
RUNS=${RUNS:-5} THREADS=${THREADS:-20} IMAGES=${IMAGES:-100} PARALLEL=${PARALLEL:-6}
WORK=$(mktemp -d "${BENCH_DIR:-/tmp}/brindle-threads-bench-XXXXXX")
trap 'stop_nginx_site "$WORK"; rm -rf "$WORK"' EXIT
chmod 755 "$WORK"  # nginx's workers read the site as their own user
HOST=$(board_host)
targets=()
for thread in $(seq "$THREADS"); do
  python3 scripts/make_thread_site.py "$WORK/site" "$HOST" "$thread" "$IMAGES" 20000 200000 \
    --seed "$thread" --name-base $((thread * 100000)) >/dev/null
  targets+=("nat/$thread")
done
start_nginx_site "$WORK/site" "$WORK"
cat "$WORK"/site/i."$HOST"/chan/nat/src/*.jpg >/dev/null  # warm cache for both
# curl gets the thread pages too, as the crawl reads them, then every image into one folder.
for thread in $(seq "$THREADS"); do
  echo "url = \"http://$HOST/chan/nat/res/$thread.html\""
  echo "output = \"/dev/null\""
  awk -v dir="$WORK/out/curl" '{ n = $0; sub(/.*\//, "", n); print "url = \"http://" $0 "\""; print "output = \"" dir "/" n "\"" }' \
    "$WORK/site/urls-$thread.txt"
done >"$WORK/curl.conf"

seconds_of() {
  local start end
  start=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  python3 -c "print(f'{$end - $start:.3f}')"
}
# Standard output names each kept image; a script would read it, the benchmark drops it.
ours() { build/brindle-crawl -q -j "$PARALLEL" -o "$WORK/out/ours" "${targets[@]}" >/dev/null 2>"$WORK/ours.log"; }
theirs() {
  curl -s --no-progress-meter -f -H "User-Agent: BrindleCrawler" --parallel --parallel-immediate \
    --parallel-max "$PARALLEL" -K "$WORK/curl.conf"
}

echo "$(date -u '+%F %H:%M') UTC, load average $(cut -d ' ' -f 1-3 /proc/loadavg)," \
  "$(nproc) cores: $THREADS threads of $IMAGES images" \
  "($(du -sh "$WORK/site/i.$HOST" | cut -f 1)), $PARALLEL at once"
: >"$WORK/ours.times"
: >"$WORK/curl.times"
for run in $(seq "$RUNS"); do
  rm -rf "$WORK/out"
  mkdir -p "$WORK/out/ours" "$WORK/out/curl"
  a=$(seconds_of ours)
  b=$(seconds_of theirs)
  echo "$a" >>"$WORK/ours.times"
  echo "$b" >>"$WORK/curl.times"
  echo "run $run: brindle-crawl $a s, curl --parallel $b s" >&2
  diff -rq "$WORK/out/ours" "$WORK/out/curl" >/dev/null ||
    { echo "curl did not download the bytes brindle-crawl did"; exit 1; }
done
python3 - "$WORK/ours.times" "$WORK/curl.times" "$THREADS" "$IMAGES" <<'PY'
import statistics, sys
ours = [float(x) for x in open(sys.argv[1])]
curl = [float(x) for x in open(sys.argv[2])]
mo, mc = statistics.median(ours), statistics.median(curl)
print("| run | brindle-crawl, median s | curl --parallel, median s | ours / curl |")
print("|---|---|---|---|")
print(f"| {sys.argv[3]} threads of {sys.argv[4]} images | {mo:.2f} ({min(ours):.2f}–{max(ours):.2f}) "
      f"| {mc:.2f} ({min(curl):.2f}–{max(curl):.2f}) | {mo / mc:.2f} |")
PY
