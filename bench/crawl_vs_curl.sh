#!/usr/bin/env bash
# Times thread crawls through the real window against curl fetching the same addresses, all from
# nginx on loopback, and prints markdown tables of medians and ratios. Every tool must download
# the same bytes. Two modes:
#
# loopback (default): ours against curl in one process over one connection, on
#   thread 1: 300 images of 20 KB to 1.5 MB       thread 2: 3,000 images of 0.3 to 1 KB
#
# NETWORK=1: through build/bench/wan-relay, a wide-area link of our own between the client and
#   nginx (a round trip's delay, the handshake's round trip, slow start, optionally a bandwidth
#   cap shared by all connections; the relay's header says more). Ours, curl on one connection
#   and `curl --parallel --parallel-max N` for each N of PARALLEL, on
#   thread 1: 300 images of 20 KB to 1.5 MB       thread 3: 1,000 images of 20 to 200 KB
#   at every round trip of RTTS (0: straight to nginx, no relay), and once more with a cap of
#   CAP_MBIT Mbit/s at CAP_RTT on CAP_THREAD. The table also gives the most connections each
#   tool held at once through the relay.
#
# Runs alternate between the tools, RUNS times each (default 5). Settings and defaults:
#   NETWORK=1 RUNS=5 PARALLEL="6" RTTS="0 20 100" THREADS="1 3" CAP_MBIT=50 CAP_RTT=20
#   CAP_THREAD=1      (CAP_MBIT= leaves the capped run out)
#   BENCH_DIR         where the sites and downloads go (default /dev/shm, so that no tool
#                     measures disk writeback)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
source scripts/board_server.sh
source bench/nginx_site.sh
install_packages curl xvfb xauth nginx-light
scripts/build.sh >/dev/null
RUNS=${RUNS:-5}
# In memory by default, so that both sides measure transfers and the window, not disk writeback.
default_dir=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && default_dir=/dev/shm
WORK=$(mktemp -d "${BENCH_DIR:-$default_dir}/brindle-crawl-bench-XXXXXX")
cleanup() {
  [ -n "${RELAY_PID:-}" ] && kill "$RELAY_PID" 2>/dev/null || true
  stop_nginx_site "$WORK"
  rm -rf "$WORK"
}
trap cleanup EXIT
chmod 755 "$WORK"  # nginx's workers read the site as their own user
HOST=$(board_host)
python3 scripts/make_thread_site.py "$WORK/site" "$HOST" 1 300 20000 1500000 --seed 300
if [ "${NETWORK:-0}" = 1 ]; then
  python3 scripts/make_thread_site.py "$WORK/site" "$HOST" 3 1000 20000 200000 --seed 1000 \
    --name-base 200000
else
  python3 scripts/make_thread_site.py "$WORK/site" "$HOST" 2 3000 300 1000 --seed 3000 \
    --name-base 100000
fi

start_nginx_site "$WORK/site" "$WORK"
PORT=$NGINX_PORT
cat "$WORK"/site/i."$HOST"/chan/nat/src/*.jpg >/dev/null  # warm cache for both

# The curl configuration that fetches thread $1's images into folder $2.
curl_config() {
  awk -v dir="$2" '{ n = $0; sub(/.*\//, "", n); print "url = \"" $0 "\""; print "output = \"" dir "/" n "\"" }' \
    "$WORK/site/urls-$1.txt"
}

# Network mode: the link for one run of a tool, round trip $1 ms and cap $2 Mbit/s (0: none),
# points http_proxy at the relay; a round trip of 0 without a cap goes straight to nginx.
start_link() {
  if [ "$1" = 0 ] && [ "$2" = 0 ]; then
    export http_proxy="http://127.0.0.1:$PORT"
    return
  fi
  local cap=()
  [ "$2" = 0 ] || cap=(--rate-mbit "$2")
  : >"$WORK/relay.port"
  build/bench/wan-relay --listen 0 --to "127.0.0.1:$PORT" --rtt-ms "$1" "${cap[@]}" \
    >"$WORK/relay.port" 2>"$WORK/relay.log" &
  RELAY_PID=$!
  wait_for 10 "the relay to start" test -s "$WORK/relay.port"
  http_proxy="http://127.0.0.1:$(cat "$WORK/relay.port")"
  export http_proxy
}

# Stops the relay; AT_ONCE becomes the most connections it carried at once ("-" without one).
stop_link() {
  AT_ONCE=-
  [ -n "${RELAY_PID:-}" ] || return 0
  kill "$RELAY_PID"
  wait "$RELAY_PID" || true
  RELAY_PID=
  AT_ONCE=$(sed -n 's/.*most_at_once=//p' "$WORK/relay.log")
}

# Runs tool $1 (ours, curl or curl-N for N at once) on thread $2 into folder $3 (ours into
# $3/run-1) and prints "seconds=S".
run_tool() {
  local tool=$1 thread=$2 dir=$3 parallel=()
  mkdir -p "$dir"
  if [ "$tool" = ours ]; then
    ${BENCH_WRAP:-} xvfb-run -a build/bench/crawl-bench nat "$thread" "$dir" 1 2>/dev/null |
      grep -o "seconds=[0-9.]*"
    return
  fi
  # Without --parallel-immediate curl holds the other transfers back until it knows whether the
  # first connection could carry them all (HTTP/2).
  [ "$tool" = curl ] || parallel=(--parallel --parallel-immediate --parallel-max "${tool#curl-}")
  curl_config "$thread" "$dir" >"$WORK/curl.conf"
  local start end
  start=$(date +%s.%N)
  # -s alone leaves the progress meter of parallel transfers on.
  curl -s --no-progress-meter -f -H "User-Agent: BrindleCrawler" "${parallel[@]}" -K "$WORK/curl.conf"
  end=$(date +%s.%N)
  python3 -c "print(f'seconds={$end - $start:.3f}')"
}

if [ "${NETWORK:-0}" = 1 ]; then
  PARALLEL=${PARALLEL:-6}
  tools=(ours curl)
  for n in $PARALLEL; do tools+=("curl-$n"); done
  scenarios=()
  for rtt in ${RTTS:-0 20 100}; do
    for thread in ${THREADS:-1 3}; do scenarios+=("$rtt-$thread-0"); done
  done
  CAP_MBIT=${CAP_MBIT-50}
  [ "${CAP_MBIT:-0}" = 0 ] || scenarios+=("${CAP_RTT:-20}-${CAP_THREAD:-1}-$CAP_MBIT")
  echo "$(date -u '+%F %H:%M') UTC, load average $(cut -d ' ' -f 1-3 /proc/loadavg)"
  mkdir -p "$WORK/times"
  for scenario in "${scenarios[@]}"; do
    IFS=- read -r rtt thread cap <<<"$scenario"
    for run in $(seq "$RUNS"); do
      rm -rf "$WORK/out"
      line="RTT $rtt ms, cap $cap, thread $thread, run $run:"
      for tool in "${tools[@]}"; do
        start_link "$rtt" "$cap"
        result=$(run_tool "$tool" "$thread" "$WORK/out/$tool")
        stop_link
        echo "$result at_once=$AT_ONCE" >>"$WORK/times/$scenario.$tool"
        line+=" $tool ${result#seconds=} s ($AT_ONCE at once)"
      done
      echo "$line" >&2
      for tool in "${tools[@]:1}"; do
        diff -rq "$WORK/out/ours/run-1" "$WORK/out/$tool" >/dev/null ||
          { echo "$tool did not download the bytes ours did ($line)"; exit 1; }
      done
    done
  done
  python3 bench/network_table.py "$WORK" "$RUNS" "${tools[*]}" "${scenarios[@]}"
  exit
fi

for thread in 1 2; do
  : >"$WORK/ours-$thread.txt"
  : >"$WORK/curl-$thread.txt"
  for run in $(seq "$RUNS"); do
    rm -rf "$WORK/ours" "$WORK/curl"
    mkdir -p "$WORK/ours" "$WORK/curl"
    ${BENCH_WRAP:-} xvfb-run -a build/bench/crawl-bench nat "$thread" "$WORK/ours" 1 2>/dev/null |
      tee -a "$WORK/ours-$thread.txt" >/dev/null
    curl_config "$thread" "$WORK/curl" >"$WORK/curl.conf"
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
