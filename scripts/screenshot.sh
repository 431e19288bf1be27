#!/usr/bin/env bash
# Starts the program under a virtual X server with a window manager (openbox), runs a thread crawl
# against the test board server and saves docs/screenshot.png of the window, its frame included,
# once the run has ended with its summary and the status bar tells what Run! would do next.
#
#   scripts/screenshot.sh          docs/screenshot.png: one thread downloaded
#   scripts/screenshot.sh watch    docs/screenshot-watch.png: three threads watched, in the wait
#                                  for their next check
#   scripts/screenshot.sh windows  docs/screenshot-windows.png: brindle-crawler.exe under Wine,
#                                  in a Wine desktop of its own (Windows' frame, drawn by Wine),
#                                  the thread downloaded with Alt+R into a folder of drive Z:
set -euo pipefail
MODE=${1:-crawl}
cd "$(dirname "$0")/.."
source scripts/deps.sh
source scripts/board_server.sh
source tests/window_layout.sh

# Under Wine, whose Z: drive is the Linux root: a Wine desktop of 1024 x 600 draws the window with
# the frame, title bar and icon Windows would, and the keyboard runs it (Alt+R).
windows_screenshot() {
  mkdir -p "$WORK/app" "$WORK/Pictures" docs
  cp build-windows/brindle-crawler.exe "$WORK/app/"
  local pictures="Z:${WORK//\//\\}\\Pictures"
  printf 'DirPath = %s\r\nThreadID = %s\r\nRecursive = 0\r\nSelections = 0\r\n' \
    "$pictures" "$THREADS" >"$WORK/app/Config.ini"
  export COUNT
  xvfb-run -a -s "-screen 0 1024x600x24" bash -c '
    source scripts/wait_for.sh
    export WINEPREFIX="$1/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    wine=$(command -v wine || echo /usr/lib/wine/wine64)
    "$wine" wineboot --init >/dev/null 2>&1
    "$wine" explorer /desktop=Brindle,1024x600 "$1/app/brindle-crawler.exe" >"$1/wine.log" 2>&1 &
    wait_for 120 "the Wine desktop" xdotool search --name "Wine desktop" || { cat "$1/wine.log"; exit 1; }
    desktop=$(xdotool search --name "Wine desktop" | head -n 1)
    # The program window inside the desktop window, and its first paint.
    wait_for 60 "the main window" xdotool search --name "^Brindle Image Crawler$"
    sleep 2
    xdotool mousemove --window "$desktop" 1000 580 key alt+r
    wait_for 60 "the images" sh -c "[ \$(ls \"$1/Pictures\" | wc -l) -eq $COUNT ]" || exit 1
    sleep 3
    import -window "$desktop" "$2"
    # The window alone: the desktop around it, a colour of its own, is cut away.
    convert "$2" -bordercolor "$(convert "$2" -format "%[pixel:p{1023,599}]" info:)" -border 1 \
      -trim +repage "$2"
    "$(command -v wineserver || echo /usr/lib/wine/wineserver)" -k || true
  ' _ "$WORK" "$PWD/$SHOT" || return 1
  echo "Saved $SHOT"
}
install_packages xvfb xauth xdotool imagemagick openbox
if [ "$MODE" = windows ]; then
  scripts/build-windows.sh >/dev/null
else
  scripts/build.sh >/dev/null
fi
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
elif [ "$MODE" = windows ]; then
  python3 scripts/make_thread_site.py "$WORK/site" "$HOST" 48151623 12 40000 400000 --seed 7 \
    --name-base 1700000000 --duplicate-at 4 >/dev/null
  THREADS=48151623
  SHOT=docs/screenshot-windows.png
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
if [ "$MODE" = windows ]; then
  windows_screenshot
  exit 0
fi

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
