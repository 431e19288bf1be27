#!/usr/bin/env bash
# Peak memory of a thread crawl whose page is as large as the crawler accepts (32 MiB, every byte
# beyond ASCII, so that the matcher's UTF-8 copy is twice its size), against an empty page, and
# what an endless page costs (refused at the cap).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
source scripts/board_server.sh
install_packages time
scripts/build.sh >/dev/null
make_board_work
HOST=$(board_host)
pages="$WORK/site/$HOST/chan/nat/res"
mkdir -p "$pages" "$WORK/dest"
python3 - "$pages" "$WORK/site" "$HOST" <<'PY'
import json, os, sys
pages, site, host = sys.argv[1:4]
open(os.path.join(pages, "1.html"), "wb").write(b"\xe9" * (32 * 1024 * 1024))
open(os.path.join(pages, "2.html"), "wb").write(b"")
open(os.path.join(pages, "3.html"), "wb").write(b"")
json.dump({f"{host}/chan/nat/res/3.html": {"endless": True}},
          open(os.path.join(site, "_routes.json"), "w"))
PY
start_board_server "$WORK/site" "$WORK"
peak_kb() { /usr/bin/time -f "%M" build/bench/page-bench nat "$1" "$WORK/dest" 2>&1 >/dev/null | tail -n 1; }
empty=$(peak_kb 2)
largest=$(peak_kb 1)
endless=$(peak_kb 3)
echo "| page | peak RSS | above the empty page | as a multiple of the 32 MiB cap |"
echo "|---|---|---|---|"
for row in "empty:$empty" "32 MiB, all beyond ASCII:$largest" "endless (refused at the cap):$endless"; do
  name=${row%%:*} kb=${row##*:}
  python3 -c "print(f'| $name | {$kb / 1024:.0f} MiB | {($kb - $empty) / 1024:.0f} MiB | {($kb - $empty) / 32768:.2f} |')"
done
