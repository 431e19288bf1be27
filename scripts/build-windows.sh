#!/usr/bin/env bash
# Cross-builds both programs for 64-bit Windows into build-windows/: brindle-crawler.exe (the
# window, a desktop program) and brindle-crawl.exe (the command line, a console program), each
# linked statically, so that it runs on a bare Windows 10 or 11 with no DLL beside it. Installs
# what it needs and builds (or takes from the cache) the libraries through
# scripts/windows-deps.sh, then checks that each program imports nothing but Windows' own DLLs.
#
#   scripts/build-windows.sh                  # the two programs
#   scripts/build-windows.sh --tests          # and the test programs scripts/test-windows.sh runs
#   BRINDLE_WINDOWS_BUILD=dir scripts/build-windows.sh   # another build folder
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
install_packages "${WINDOWS_PACKAGES[@]}" libcli11-dev librsvg2-bin
eval "$(scripts/windows-deps.sh)"

build="${BRINDLE_WINDOWS_BUILD:-build-windows}"
testing=OFF
[ "${1:-}" = "--tests" ] && testing=ON

# CMake keeps what pkg-config found in its cache: when a library was rebuilt under a new key, the
# old prefix is gone, so the build starts afresh.
if [ "$(cat "$build/deps-prefixes" 2>/dev/null)" != "$WINDOWS_DEPS_PREFIX_PATH" ]; then
  rm -rf "$build"
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_PREFIX_PATH="$WINDOWS_DEPS_PREFIX_PATH" \
  -DwxWidgets_CONFIG_EXECUTABLE="$WINDOWS_WX_CONFIG" \
  -DBUILD_TESTING="$testing" -DBRINDLE_BENCH=OFF >/dev/null
echo "$WINDOWS_DEPS_PREFIX_PATH" >"$build/deps-prefixes"
nice -n 10 cmake --build "$build" -j 2

# DLLs that every Windows 10/11 has; anything else (libstdc++-6.dll, libwinpthread-1.dll,
# zlib1.dll, libcurl.dll...) would have to be shipped beside the program.
system_dll='^(kernel32|ntdll|user32|gdi32|advapi32|shell32|shlwapi|ole32|oleaut32|oleacc|comctl32|comdlg32|uxtheme|version|winmm|imm32|rpcrt4|ws2_32|iphlpapi|crypt32|secur32|bcrypt|normaliz|msvcrt|api-ms-win-[a-z0-9-]+)\.dll$|^winspool\.drv$'
status=0
for exe in "$build/brindle-crawler.exe" "$build/brindle-crawl.exe"; do
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p')
  echo "$exe imports: $(echo "$dlls" | tr '\n' ' ')"
  foreign=$(echo "$dlls" | tr '[:upper:]' '[:lower:]' | grep -Ev "$system_dll" || true)
  if [ -n "$foreign" ]; then
    echo "$exe needs DLLs Windows does not have: $(echo "$foreign" | tr '\n' ' ')" >&2
    status=1
  fi
done
exit $status
