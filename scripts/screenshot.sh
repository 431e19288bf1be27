#!/usr/bin/env bash
# Starts the program under a virtual X server, runs a thread crawl against the test board server
# and saves docs/screenshot.png of the window once the run has ended with its summary.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
source scripts/board_server.sh
source tests/window_layout.sh
install_packages xvfb xauth xdotool imagemagick
scripts/build.sh >/dev/null
make_board_work
HOST=$(board_host)

# A thread of twelve images, the first posted twice: the second copy is removed as a duplicate.
python3 scripts/make_thread_site.py "$WORK/site" "$HOST" 48151623 12 40000 400000 --seed 7 \
  --name-base 1700000000 --duplicate-at 4 >/dev/null

start_board_server "$WORK/site" "$WORK"

mkdir -p "$WORK/app" "$WORK/Pictures"
cp build/brindle-crawler "$WORK/app/"
printf 'DirPath = %s\r\nThreadID = 48151623\r\nRecursive = 0\r\nSelections = 0\r\n' \
  "$WORK/Pictures" >"$WORK/app/Config.ini"
mkdir -p docs
export FIRST_BOARD_X FIRST_BOARD_Y RUN_BUTTON_X RUN_BUTTON_Y
xvfb-run -a -s "-screen 0 800x410x24" bash -c '
  source scripts/wait_for.sh
  "$1/app/brindle-crawler" >/dev/null 2>&1 &
  wait_for 20 "the main window" xdotool search --name "Brindle Image Crawler"
  sleep 1
  xdotool mousemove "$FIRST_BOARD_X" "$FIRST_BOARD_Y" click 1
  sleep 0.3
  xdotool mousemove "$RUN_BUTTON_X" "$RUN_BUTTON_Y" click 1
  wait_for 30 "the run to end" sh -c "[ \$(ls \"$1/Pictures\" | wc -l) -eq 12 ]"
  sleep 1.5
  xdotool mousemove 500 380
  import -window root -crop 800x410+0+0 "$2"
  kill %1
' _ "$WORK" "$PWD/docs/screenshot.png"
echo "Saved docs/screenshot.png"
