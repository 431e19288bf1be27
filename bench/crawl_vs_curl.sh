#!/usr/bin/env bash
# Times thread crawls through the real window against curl fetching the same addresses in one
# process over one connection, both from nginx on loopback, and prints medians and ratios:
#   thread 1: 300 images of 20 KB to 1.5 MB       thread 2: 3,000 images of 0.3 to 1 KB
# Runs alternate, ours then curl, RUNS times (default 5); both must download the same bytes.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
source scripts/board_server.sh
install_packages curl xvfb xauth nginx-light
scripts/build.sh >/dev/null
RUNS=${RUNS:-5}
# In memory by default, so that both sides measure transfers and the window, not disk writeback.
default_dir=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && default_dir=/dev/shm
WORK=$(mktemp -d "${BENCH_DIR:-$default_dir}/brindle-crawl-bench-XXXXXX")
cleanup() {
  [ -f "$WORK/nginx.pid" ] && kill "$(cat "$WORK/nginx.pid")" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
chmod 755 "$WORK"  # nginx's workers read the site as their own user
HOST=$(board_host)
python3 scripts/make_thread_site.py "$WORK/site" "$HOST" 1 300 20000 1500000 --seed 300
python3 scripts/make_thread_site.py "$WORK/site" "$HOST" 2 3000 300 1000 --seed 3000 \
  --name-base 100000

# nginx answers the absolute-form requests that http_proxy sends, choosing the site by host name.
PORT=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$WORK/nginx-temp"
cat >"$WORK/nginx.conf" <<CONF
worker_processes 1;
pid $WORK/nginx.pid;
error_log $WORK/nginx-error.log;
events { worker_connections 256; }
http {
  access_log off;
  client_body_temp_path $WORK/nginx-temp;
  sendfile on;
  tcp_nodelay on;
  keepalive_requests 100000;
  types { text/html html; image/jpeg jpg; }
  server {
    listen 127.0.0.1:$PORT;
    root $WORK/site/\$host;
  }
}
CONF
nginx -c "$WORK/nginx.conf" -p "$WORK" -e "$WORK/nginx-error.log"
source scripts/wait_for.sh
wait_for 10 "nginx to start" test -s "$WORK/nginx.pid"
export http_proxy="http://127.0.0.1:$PORT"
cat "$WORK"/site/i."$HOST"/chan/nat/src/*.jpg >/dev/null  # warm cache for both

for thread in 1 2; do
  : >"$WORK/ours-$thread.txt"
  : >"$WORK/curl-$thread.txt"
  for run in $(seq "$RUNS"); do
    rm -rf "$WORK/ours" "$WORK/curl"
    mkdir -p "$WORK/ours" "$WORK/curl"
    ${BENCH_WRAP:-} xvfb-run -a build/bench/crawl-bench nat "$thread" "$WORK/ours" 1 2>/dev/null |
      tee -a "$WORK/ours-$thread.txt" >/dev/null
    awk -v dir="$WORK/curl" '{ n = $0; sub(/.*\//, "", n); print "url = \"" $0 "\""; print "output = \"" dir "/" n "\"" }' \
      "$WORK/site/urls-$thread.txt" >"$WORK/curl.conf"
    start=$(date +%s.%N)
    curl -s -f -H "User-Agent: BrindleCrawler" -K "$WORK/curl.conf"
    end=$(date +%s.%N)
    python3 -c "print(f'curl seconds={$end - $start:.3f}')" >>"$WORK/curl-$thread.txt"
    diff -rq "$WORK/ours/run-1" "$WORK/curl" >/dev/null || { echo "downloads differ"; exit 1; }
  done
done

python3 - "$WORK" "$RUNS" <<'PY'
import re, statistics, sys
work, runs = sys.argv[1], sys.argv[2]
def median(path):
    return statistics.median(float(m) for m in re.findall(r"seconds=([0-9.]+)", open(path).read()))
print(f"\n| thread | crawl through the window, median s ({runs} runs) | curl, one process, median s | ours / curl |")
print("|---|---|---|---|")
for thread, label in (("1", "300 images, 20 KB to 1.5 MB"), ("2", "3,000 images, 0.3 to 1 KB")):
    ours, curl = median(f"{work}/ours-{thread}.txt"), median(f"{work}/curl-{thread}.txt")
    print(f"| {label} | {ours:.2f} | {curl:.2f} | {ours / curl:.2f} |")
PY
