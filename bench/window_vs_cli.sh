#!/usr/bin/env bash
# The window against brindle-crawl, side by side in one run, the window's own start excluded:
#   (a) a thread of 1,000 images of 20 to 200 KB from nginx on loopback: build/bench/crawl-bench
#       (the real main window, from the click to the end of the run) against
#       `brindle-crawl nat/THREAD -o DIR` (its whole process), each into a fresh empty folder in
#       the work folder (not in /dev/shm, which brindle-crawl refuses as a system folder), through
#       the same http_proxy; both must download the same bytes;
#   (b) a clean-up of 200,000 files of 16 B to 64 KiB in 1,000 folders, 10% exact copies, the copies
#       going to the trash: build/bench/window-clean-bench (the real main window, the run a click
#       on "Run!" starts with Subfolders ticked) against `brindle-crawl -r --clean DIR`, on a fresh
#       hard-linked copy of the corpus each run, with a trash of the run's own (XDG_DATA_HOME in
#       the work folder, on the corpus's file system); both must keep the same files and trash the
#       same number; wall time, CPU time (user + system) and peak resident memory;
#   (c) 20,000 "Duplicate detected" lines logged in a burst through the window
#       (build/bench/log-bench): its CPU time.
# Runs alternate between the two tools, RUNS times each (default 5). Prints the date, load
# average and machine first, each run as it goes (stderr), then a markdown table of medians.
# Settings: RUNS=5 CLEAN_FILES=200000 BENCH_DIR=/tmp (the downloads and the clean-up's corpus,
# about 2.5 GB for 200,000 files; on the same file system as the home folder, where the trash
# goes); the thread's site is served from /dev/shm.
# SKIP="crawl clean log" (any of them, to leave a part out). PROFILE=1 adds one more clean-up
# through the window under `perf record` and says where its time went (bench/clean_profile.py).
set -euo pipefail
cd "$(dirname "$0")/.."
REPO=$PWD
source scripts/deps.sh
source scripts/board_server.sh
source bench/nginx_site.sh
install_packages xvfb xauth nginx-light time
[ "${PROFILE:-0}" = 0 ] || install_packages linux-perf
scripts/build.sh >/dev/null
RUNS=${RUNS:-5}
CLEAN_FILES=${CLEAN_FILES:-200000}
SKIP=${SKIP:-}
HOST=$(board_host)
WORK=$(mktemp -d "${BENCH_DIR:-/tmp}/brindle-window-bench-XXXXXX")
shm_dir=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && shm_dir=/dev/shm
SHM=$(mktemp -d "$shm_dir/brindle-window-bench-XXXXXX")
cleanup() {
  stop_nginx_site "$SHM"
  rm -rf "$WORK" "$SHM"
}
trap cleanup EXIT
chmod 755 "$WORK" "$SHM"  # nginx's workers read the site as their own user
# The programs measured, copied, so that a rebuild meanwhile cannot change what is measured.
BIN=$WORK/bin
mkdir -p "$BIN" "$WORK/results"
cp build/bench/crawl-bench build/bench/window-clean-bench build/bench/log-bench \
  build/brindle-crawl "$BIN/"
# Neither tool reads or writes the user's settings, archive or trash: the benchmarks run in a
# folder of their own, and every run's data folder is the work folder's.
export XDG_DATA_HOME=$WORK/data
mkdir -p "$XDG_DATA_HOME"
cd "$WORK"
xvfb() { xvfb-run -a -s "-screen 0 1280x1024x24" "$@"; }
now() { date +%s.%N; }
say() { echo "$@" >&2; }

echo "$(date -u '+%F %H:%M') UTC, load average $(cut -d ' ' -f 1-3 /proc/loadavg);" \
  "$(nproc) cores of $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)," \
  "$(awk '/MemTotal/ { printf "%.0f GB", $2 / 1048576 }' /proc/meminfo);" \
  "$(. /etc/os-release && echo "$PRETTY_NAME")"

# (a) A thread of 1,000 images through the window and through brindle-crawl.
if [[ " $SKIP " != *" crawl "* ]]; then
  python3 "$REPO/scripts/make_thread_site.py" "$SHM/site" "$HOST" 3 1000 20000 200000 \
    --seed 1000 --name-base 200000 >&2
  start_nginx_site "$SHM/site" "$SHM"
  cat "$SHM"/site/i."$HOST"/chan/nat/src/*.jpg >/dev/null  # warm cache for both
  for run in $(seq "$RUNS"); do
    rm -rf "$WORK/window" "$WORK/cli"
    mkdir -p "$WORK/window" "$WORK/cli"
    window=$(xvfb "$BIN/crawl-bench" nat 3 "$WORK/window" 1 2>/dev/null | grep -o "seconds=[0-9.]*")
    echo "$window" >>results/crawl-window
    start=$(now)
    "$BIN/brindle-crawl" -o "$WORK/cli" nat/3 >/dev/null 2>"$WORK/cli.log" ||
      { cat "$WORK/cli.log"; exit 1; }
    end=$(now)
    cli=$(python3 -c "print(f'seconds={$end - $start:.3f}')")
    echo "$cli" >>results/crawl-cli
    say "crawl, run $run: window ${window#seconds=} s, brindle-crawl ${cli#seconds=} s"
    diff -rq "$WORK/window/run-1" "$WORK/cli" >/dev/null ||
      { echo "the window and brindle-crawl did not download the same bytes"; exit 1; }
  done
  stop_nginx_site "$SHM"
  rm -rf "$SHM/site" "$WORK/window" "$WORK/cli"
fi

# (b) A clean-up of CLEAN_FILES files, the copies to the trash.
# The copy a run cleans, with a fresh trash, read once so that both tools meet a warm cache.
fresh_copy() {
  rm -rf "$WORK/copy" "$WORK/data"
  mkdir -p "$WORK/data"
  cp -al "$WORK/corpus" "$WORK/copy"
  find "$WORK/copy" -type f -print0 | xargs -0 cat >/dev/null
}
# What the run left: the files kept, and how many went to the trash.
outcome() {
  echo "kept $(cd "$WORK/copy" && find . -type f | sort | md5sum | cut -c 1-12)," \
    "trashed $(find "$WORK/data/Trash/files" -type f 2>/dev/null | wc -l)"
}
if [[ " $SKIP " != *" clean "* ]]; then
  python3 "$REPO/bench/make_corpus.py" "$WORK/corpus" "$CLEAN_FILES" --kind tiny
  # What brindle-crawl takes without a file to clean: the base its clean-up's memory adds to.
  mkdir -p "$WORK/empty"
  /usr/bin/time -f "peak_kb=%M" -o results/cli-empty "$BIN/brindle-crawl" -r --clean \
    "$WORK/empty" >/dev/null 2>&1
  for run in $(seq "$RUNS"); do
    fresh_copy
    window=$(xvfb "$BIN/window-clean-bench" "$WORK/copy" 2>/dev/null | grep wall_seconds)
    echo "$window" >>results/clean-window
    window_outcome=$(outcome)
    fresh_copy
    /usr/bin/time -f "wall_seconds=%e user=%U system=%S peak_kb=%M" -o "$WORK/time.txt" \
      "$BIN/brindle-crawl" -r --clean "$WORK/copy" >/dev/null 2>"$WORK/cli.log" ||
      { tail "$WORK/cli.log"; exit 1; }
    cli=$(python3 -c "
import re
f = dict(re.findall(r'(\w+)=([0-9.]+)', open('$WORK/time.txt').read()))
cpu = float(f['user']) + float(f['system'])
print(f\"wall_seconds={f['wall_seconds']} cpu_seconds={cpu:.2f} peak_kb={f['peak_kb']}\")")
    echo "$cli" >>results/clean-cli
    cli_outcome=$(outcome)
    say "clean-up, run $run: window $window ($window_outcome); brindle-crawl $cli ($cli_outcome)"
    [ "$window_outcome" = "$cli_outcome" ] ||
      { echo "the window and brindle-crawl did not clean the folder alike"; exit 1; }
  done
  if [ "${PROFILE:-0}" != 0 ]; then
    fresh_copy
    xvfb perf record -q -F 499 --call-graph dwarf,16384 -o "$WORK/perf.data" -- \
      "$BIN/window-clean-bench" "$WORK/copy" >/dev/null 2>&1
    perf script -i "$WORK/perf.data" -F tid,ip,sym 2>/dev/null >"$WORK/perf.txt"
    python3 "$REPO/bench/clean_profile.py" "$WORK/perf.txt" >results/profile
  fi
  rm -rf "$WORK/copy" "$WORK/corpus"
fi

# (c) A burst of 20,000 log lines in the window.
if [[ " $SKIP " != *" log "* ]]; then
  for run in $(seq "$RUNS"); do
    line=$(xvfb "$BIN/log-bench" 20000 2>/dev/null | grep cpu_seconds)
    echo "$line" >>results/log-window
    say "burst, run $run: $line"
  done
fi

python3 - "$WORK/results" "$RUNS" "$CLEAN_FILES" <<'PY'
import os, re, statistics, sys
results, runs, files = sys.argv[1], sys.argv[2], int(sys.argv[3])

def median(name, key):
    path = os.path.join(results, name)
    if not os.path.exists(path):
        return None
    return statistics.median(float(m) for m in re.findall(key + r"=([0-9.]+)", open(path).read()))

rows = []
def row(what, window, cli, goal, unit):
    if window is None:
        return
    ratio = window / cli if cli else None
    met = (ratio if ratio is not None else window) <= goal
    shown = f"{ratio:.2f}" if ratio is not None else "-"
    cli_shown = f"{cli:.2f}" if cli is not None else "-"
    goal_shown = f"≤ {goal}×" if cli is not None else f"≤ {goal} {unit}"
    rows.append(f"| {what} | {window:.2f} | {cli_shown} | {shown} | {goal_shown} | "
                f"{'met' if met else 'NOT met'} |")

row("thread of 1,000 images (20–200 KB), loopback nginx: wall s",
    median("crawl-window", "seconds"), median("crawl-cli", "seconds"), 1.15, "")
label = f"clean-up of {files:,} files (10% copies, to the trash)"
row(f"{label}: wall s", median("clean-window", "wall_seconds"),
    median("clean-cli", "wall_seconds"), 1.3, "")
row(f"{label}: CPU s", median("clean-window", "cpu_seconds"),
    median("clean-cli", "cpu_seconds"), 1.3, "")
window_peak = median("clean-window", "peak_kb")
if window_peak is not None:
    row(f"{label}: peak memory MB (whole process)", window_peak / 1024,
        median("clean-cli", "peak_kb") / 1024, 1.5, "")
    rest, run_peak = median("clean-window", "rest_kb"), median("clean-window", "run_peak_kb")
    cli_base = median("cli-empty", "peak_kb")
    cli_growth = median("clean-cli", "peak_kb") - cli_base
    growth = f"| {label}: memory the clean-up adds, MB (window: its peak from the click on less "
    growth += f"the settled window, {rest / 1024:.1f} MB; brindle-crawl: its peak less its peak "
    growth += f"on an empty folder, {cli_base / 1024:.1f} MB) | {(run_peak - rest) / 1024:.2f} | "
    growth += f"{cli_growth / 1024:.2f} | {(run_peak - rest) / cli_growth:.2f} | - | - |"
    rows.append(growth)
row("20,000 \"Duplicate detected\" lines in a burst: window CPU s",
    median("log-window", "cpu_seconds"), None, 1, "s")
print(f"\n| measure | window, median ({runs} runs) | brindle-crawl, median "
      f"| window / brindle-crawl | goal | |")
print("|---|---|---|---|---|---|")
print("\n".join(rows))
profile = os.path.join(results, "profile")
if os.path.exists(profile):
    print("\nWhere one clean-up through the window spent its time: " + open(profile).read())
PY
