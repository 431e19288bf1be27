# The test board server for scripts that need one (benchmarks, screenshot). Sourced:
#   start_board_server SITE WORK   serves SITE on a free loopback port and exports http_proxy
#   stop_board_server WORK         stops it
#   board_host                     the board host the build was configured for
#   make_board_work                sets WORK to a new temporary folder, removed together with
#                                  the board server when the script exits
source scripts/wait_for.sh

start_board_server() {
  local site=$1 work=$2
  mkfifo "$work/hold"
  python3 tests/board_server.py "$site" <"$work/hold" >"$work/port" &
  echo $! >"$work/server.pid"
  exec 3>"$work/hold"  # the server runs for as long as this stays open
  wait_for 10 "the test board server to start" test -s "$work/port"
  export http_proxy="http://127.0.0.1:$(head -n 1 "$work/port")"
}

make_board_work() {
  WORK=$(mktemp -d)
  trap 'stop_board_server "$WORK"; rm -rf "$WORK"' EXIT
}

stop_board_server() {
  kill "$(cat "$1/server.pid" 2>/dev/null)" 2>/dev/null || true
}

board_host() {
  sed -n 's/^BOARD_HOST:STRING=//p' build/CMakeCache.txt
}
