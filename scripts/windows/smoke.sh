#!/usr/bin/env bash
# Proves the cross-built Windows libraries: builds them (or takes them from the cache), builds
# the two programs of scripts/windows/smoke/ against them into build-windows-smoke/, checks that
# they import nothing but Windows' own DLLs, and runs them under Wine: the library tests and the
# window's PNG check need no display.
#   scripts/windows/smoke.sh                 # the checks
#   scripts/windows/smoke.sh --screenshot    # also shows the window on a virtual X server and
#                                            # saves build-windows-smoke/window.png
set -euo pipefail
cd "$(dirname "$0")/../.."
eval "$(scripts/windows-deps.sh)"

build="build-windows-smoke"
# CMake keeps what pkg-config found in its cache: when a library was rebuilt under a new key,
# the old prefix is gone, so the build starts afresh.
if [ "$(cat "$build/deps-prefixes" 2>/dev/null)" != "$WINDOWS_DEPS_PREFIX_PATH" ]; then
  rm -rf "$build"
fi
cmake -S scripts/windows/smoke -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_PREFIX_PATH="$WINDOWS_DEPS_PREFIX_PATH" \
  -DwxWidgets_CONFIG_EXECUTABLE="$WINDOWS_WX_CONFIG" >/dev/null
echo "$WINDOWS_DEPS_PREFIX_PATH" >"$build/deps-prefixes"
nice -n 19 cmake --build "$build" -j 2

# DLLs that every Windows 10/11 has; anything else (libstdc++-6.dll, libwinpthread-1.dll,
# zlib1.dll, libcurl.dll...) would have to be shipped beside the program.
system_dll='^(kernel32|user32|gdi32|advapi32|shell32|shlwapi|ole32|oleaut32|oleacc|comctl32|comdlg32|uxtheme|version|winspool\.drv|winmm|imm32|rpcrt4|ws2_32|iphlpapi|crypt32|secur32|bcrypt|normaliz|msvcrt|api-ms-win-[a-z0-9-]+)\.dll$|^winspool\.drv$'
status=0
for exe in "$build/libraries_smoke.exe" "$build/window_smoke.exe"; do
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p')
  echo "$exe imports: $(echo "$dlls" | tr '\n' ' ')"
  foreign=$(echo "$dlls" | tr '[:upper:]' '[:lower:]' | grep -Ev "$system_dll" || true)
  if [ -n "$foreign" ]; then
    echo "$exe needs DLLs Windows does not have: $(echo "$foreign" | tr '\n' ' ')"
    status=1
  fi
done

# Debian's `wine` starts a 64-bit program with wine64; its wineserver is out of PATH too.
wine=$(command -v wine || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
# A Wine prefix of its own, thrown away at the end; no Mono or Gecko install prompts; no debug
# lines (fixme:...) in the output.
export WINEPREFIX
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/brindle-wine.XXXXXX")
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap '"$wineserver" -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT
"$wine" wineboot --init >/dev/null 2>&1 || true

"$wine" "$build/libraries_smoke.exe" || status=1
"$wine" "$build/window_smoke.exe" --check || status=1

if [ "${1:-}" = "--screenshot" ]; then
  source scripts/deps.sh
  install_packages xvfb xauth xdotool imagemagick
  xvfb-run -a -s "-screen 0 1024x600x24" bash -c '
    source scripts/wait_for.sh
    "$2" "$1/window_smoke.exe" &
    wait_for 60 "the window" xdotool search --name "^Brindle Crawler \(Windows smoke\)$"
    sleep 2
    import -window "$(xdotool search --name "^Brindle Crawler \(Windows smoke\)$" | head -n 1)" \
      "$1/window.png"
    wait' _ "$build" "$wine" || status=1
  echo "screenshot: $build/window.png"
fi
exit $status
