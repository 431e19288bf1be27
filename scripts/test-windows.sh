#!/usr/bin/env bash
# Cross-builds the window-free suites for 64-bit Windows (platform, report, dedupe, archive,
# crawler, run, cli and brindle-crawl.exe itself) and runs them with CTest under Wine, in a Wine
# prefix of their own that goes at the end; then starts brindle-crawler.exe under Wine on a
# virtual X server and drives its window (tests/wine_window_test.cpp, a Linux program); then packs
# the programs (scripts/package-windows.sh) and installs, uninstalls and unpacks the packages in
# that prefix (tests/windows_installer_test.sh). The test board server runs on the Linux side:
# tests/board_broker.py starts one for each test that asks (Wine programs cannot start a Linux
# program), and the Windows programs reach it on the loopback through http_proxy.
#
#   scripts/test-windows.sh              # every suite
#   scripts/test-windows.sh -R Digest    # more arguments go to ctest
#   scripts/test-windows.sh --no-build   # the suites of the build folder as it is
#   BRINDLE_WINDOWS_BUILD=dir scripts/test-windows.sh   # another build folder
set -euo pipefail
cd "$(dirname "$0")/.."
# The window's tests need an X server; Wine's services, started below, take the display they
# find, so the whole run gets one.
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
build="${BRINDLE_WINDOWS_BUILD:-build-windows}"
if [ "${1:-}" = "--no-build" ]; then
  shift
else
  BRINDLE_WINDOWS_BUILD="$build" scripts/build-windows.sh --tests
fi

# Debian's `wine` starts a 64-bit program with wine64; its wineserver is out of PATH.
wine=$(command -v wine || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
work=$(mktemp -d "${TMPDIR:-/tmp}/brindle-wine.XXXXXX")
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine's Recycle Bin is the Linux desktop's trash: the one of a data folder of the run's own.
export XDG_DATA_HOME="$work/data"
broker=""
cleanup() {
  [ -n "$broker" ] && kill "$broker" 2>/dev/null
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "== Wine prefix"
"$wine" wineboot --init >/dev/null 2>&1 || true
# A removable drive (R:, a Linux folder of its own), which has no Recycle Bin. Wine reads the
# drive types when its server starts: the server is started again after.
mkdir -p "$work/removable"
ln -s "$work/removable" "$WINEPREFIX/dosdevices/r:"
"$wine" reg add 'HKLM\Software\Wine\Drives' /v 'r:' /t REG_SZ /d floppy /f >/dev/null 2>&1
"$wineserver" -w
export BRINDLE_TEST_REMOVABLE_DRIVE='R:'
# One server for the whole run, rather than one started for each of the tests' processes, and
# Wine's own services started now: started by a test program, they would hold its output open,
# and CTest would wait for that test's end for ever.
"$wineserver" -p
"$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true
# Where a file sent to the Recycle Bin lands, as the tests read it (Wine's Z: is the Linux root).
export BRINDLE_TEST_RECYCLED_FILES="Z:$XDG_DATA_HOME/Trash/files"

python3 tests/board_broker.py "$work/broker-port" &
broker=$!
source scripts/wait_for.sh
wait_for 20 "the board server broker" test -s "$work/broker-port"
export BRINDLE_BOARD_BROKER
BRINDLE_BOARD_BROKER=$(cat "$work/broker-port")

echo "== Windows suites under Wine"
status=0
ctest --test-dir "$build" -j2 --output-on-failure "$@" </dev/null || status=$?

echo "== The window under Wine"
# The driver is a Linux test program, built with the Linux tree.
[ -d build ] || scripts/build.sh
cmake --build build --target wine_window_tests
BRINDLE_WINDOWS_PROGRAMS="$PWD/$build" ctest --test-dir build -L wine --output-on-failure \
  </dev/null || status=$?

# The packages, installed and uninstalled in the same prefix; a run of chosen suites (ctest
# arguments given) leaves them out.
if [ $# -eq 0 ]; then
  echo "== The zip and the installer under Wine"
  BRINDLE_WINDOWS_BUILD="$build" scripts/package-windows.sh --no-build
  tests/windows_installer_test.sh "$build" || status=1
fi
exit $status
