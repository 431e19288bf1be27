#!/usr/bin/env bash
# Starts the program under a virtual X server, runs a thread crawl against the test board server
# and saves docs/screenshot.png of the window in the middle of the run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
source scripts/board_server.sh
install_packages xvfb xauth xdotool imagemagick
scripts/build.sh >/dev/null
WORK=$(mktemp -d)
cleanup() {
  stop_board_server "$WORK"
  rm -rf "$WORK"
}
trap cleanup EXIT
HOST=$(board_host)

# A thread of twelve images, the last ones slow enough to catch the run in the middle.
python3 - "$WORK/site" "$HOST" <<'PY'
import json, os, random, sys
site, host = sys.argv[1], sys.argv[2]
rng = random.Random(7)
src = os.path.join(site, "i." + host, "chan", "nat", "src")
os.makedirs(src)
links, routes = [], {}
for i in range(1, 13):
    name = f"{1700000000 + i * 137}.jpg"
    with open(os.path.join(src, name), "wb") as f:
        f.write(rng.randbytes(rng.randint(40_000, 400_000)))
    links.append(f"i.{host}/chan/nat/src/{name}")
    if i >= 8:
        routes[links[-1]] = {"chunk": 4096, "delay": 0.05}
# The same picture posted twice: the second copy is removed as a duplicate.
with open(os.path.join(src, links[0].rsplit("/", 1)[1]), "rb") as f:
    first = f.read()
with open(os.path.join(src, "1700009999.jpg"), "wb") as f:
    f.write(first)
links.insert(3, f"i.{host}/chan/nat/src/1700009999.jpg")
os.makedirs(os.path.join(site, host, "chan", "nat", "res"))
with open(os.path.join(site, host, "chan", "nat", "res", "48151623.html"), "w") as f:
    f.write("".join(f"<a href='http://{l}'>{l}</a>\n" for l in links))
with open(os.path.join(site, "_routes.json"), "w") as f:
    json.dump(routes, f)
PY

start_board_server "$WORK/site" "$WORK"

mkdir -p "$WORK/app" "$WORK/Pictures"
cp build/brindle-crawler "$WORK/app/"
printf 'DirPath = %s\r\nThreadID = 48151623\r\nRecursive = 0\r\nSelections = 0\r\n' \
  "$WORK/Pictures" >"$WORK/app/Config.ini"
mkdir -p docs
xvfb-run -a -s "-screen 0 800x410x24" bash -c '
  "$1/app/brindle-crawler" >/dev/null 2>&1 &
  until xdotool search --name "Brindle Image Crawler" >/dev/null 2>&1; do sleep 0.2; done
  sleep 1
  xdotool mousemove 60 137 click 1   # the first board of the list
  sleep 0.3
  xdotool mousemove 100 362 click 1  # Run!
  until ls "$1"/Pictures/*.part >/dev/null 2>&1; do sleep 0.1; done
  sleep 1.5
  xdotool mousemove 500 380
  import -window root -crop 800x410+0+0 "$2"
  kill %1
' _ "$WORK" "$PWD/docs/screenshot.png"
echo "Saved docs/screenshot.png"
