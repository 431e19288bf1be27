#!/usr/bin/env bash
# Starts the program under a virtual X server with a window manager (openbox), runs a thread crawl
# against the test board server and saves docs/screenshot.png of the window, its frame included,
# once the run has ended with its summary and the status bar tells what Run! would do next.
#
#   scripts/screenshot.sh          docs/screenshot.png: one thread downloaded
#   scripts/screenshot.sh watch    docs/screenshot-watch.png: three threads watched, in the wait
#                                  for their next check
set -euo pipefail
MODE=${1:-crawl}
cd "$(dirname "$0")/.."
source scripts/deps.sh
source scripts/board_server.sh
source tests/window_layout.sh
install_packages xvfb xauth xdotool imagemagick openbox
scripts/build.sh >/dev/null
make_board_work
HOST=$(board_host)

if [ "$MODE" = watch ]; then
  # Three threads of a few images each, watched: the picture is taken in the wait after the
  # first check, while the status bar counts down to the next.
  for i in 1 2 3; do
    python3 scripts/make_thread_site.py "$WORK/site" "$HOST" "4815162$i" 4 30000 200000 \
      --seed "$i" --name-base "170000${i}000" >/dev/null
  done
  THREADS="48151621 48151622 48151623"
  SHOT=docs/screenshot-watch.png
  COUNT=12
else
  # A thread of twelve images, the first posted twice: the second copy is removed as a duplicate.
  python3 scripts/make_thread_site.py "$WORK/site" "$HOST" 48151623 12 40000 400000 --seed 7 \
    --name-base 1700000000 --duplicate-at 4 >/dev/null
  THREADS=48151623
  SHOT=docs/screenshot.png
  COUNT=12
fi

start_board_server "$WORK/site" "$WORK"

mkdir -p "$WORK/app" "$WORK/Pictures"
cp build/brindle-crawler "$WORK/app/"
printf 'DirPath = %s\r\nThreadID = %s\r\nRecursive = 0\r\nSelections = 0\r\n' \
  "$WORK/Pictures" "$THREADS" >"$WORK/app/Config.ini"
mkdir -p docs
export RUN_BUTTON_X RUN_BUTTON_Y WATCH_BOX_X WATCH_BOX_Y MODE COUNT
# The saved thread id brings its board back: a click on Run! downloads those threads.
xvfb-run -a -s "-screen 0 1024x600x24" bash -c '
  source scripts/wait_for.sh
  openbox --sm-disable >/dev/null 2>&1 &
  wait_for 10 "the window manager" sh -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window"
  "$1/app/brindle-crawler" >/dev/null 2>&1 &
  wait_for 20 "the main window" xdotool search --name "^Brindle Image Crawler$"
  window=$(xdotool search --name "^Brindle Image Crawler$" | head -n 1)
  sleep 1
  if [ "$MODE" = watch ]; then
    xdotool mousemove --window "$window" "$WATCH_BOX_X" "$WATCH_BOX_Y" click 1
    sleep 0.5
  fi
  xdotool mousemove --window "$window" "$RUN_BUTTON_X" "$RUN_BUTTON_Y" click 1
  wait_for 30 "the images" sh -c "[ \$(ls \"$1/Pictures\" | wc -l) -eq $COUNT ]"
  sleep 3
  xdotool mousemove --window "$window" 500 200  # over the log, where no tooltip shows
  sleep 0.5
  import -frame -window "$window" "$2"
  kill %2 %1
' _ "$WORK" "$PWD/$SHOT"
echo "Saved $SHOT"
