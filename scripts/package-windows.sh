#!/usr/bin/env bash
# Builds the Windows programs (scripts/build-windows.sh) and packs them twice, into
# build-windows/ (or $BRINDLE_WINDOWS_BUILD):
#
#   brindle-crawler-VERSION-win64.zip     the portable copy: both programs, README.txt and
#                                         LICENSE.txt, to unpack anywhere and start
#   brindle-crawler-VERSION-setup.exe     the installer (NSIS), per machine or per user
#
#   scripts/package-windows.sh              # build, then pack
#   scripts/package-windows.sh --no-build   # pack the programs the build folder has
#
# The text files get Windows' CR LF lines. The zip lists its files in one order, with one time
# (the last commit's) and no extra attributes, so the same programs give the same zip.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
install_packages "${WINDOWS_PACKAGING_PACKAGES[@]}"
build="${BRINDLE_WINDOWS_BUILD:-build-windows}"
if [ "${1:-}" = "--no-build" ]; then
  shift
else
  BRINDLE_WINDOWS_BUILD="$build" scripts/build-windows.sh
fi

build=$(cd "$build" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || {
  echo "No project version in $build/CMakeCache.txt" >&2
  exit 1
}
stage="$build/package/stage"
rm -rf "$build/package"
mkdir -p "$stage"

# CR LF lines, whatever the checkout has.
crlf() { sed -e 's/\r$//' -e 's/$/\r/' "$1"; }
cp "$build/brindle-crawler.exe" "$build/brindle-crawl.exe" "$stage/"
crlf data/windows/README.txt | sed "s/@VERSION@/$version/g" >"$stage/README.txt"
crlf LICENSE >"$stage/LICENSE.txt"
files=(LICENSE.txt README.txt brindle-crawl.exe brindle-crawler.exe)

# One time for every file: the last commit's, or a fixed one outside a checkout.
stamp=$(git log -1 --format=%ct 2>/dev/null || echo 1767225600)
for file in "${files[@]}"; do touch -d "@$stamp" "$stage/$file"; done

zip="$build/brindle-crawler-$version-win64.zip"
rm -f "$zip"
(cd "$stage" && TZ=UTC zip -q -X -9 "$zip" "${files[@]}")
echo "$zip"

setup="$build/brindle-crawler-$version-setup.exe"
size_kb=$(du -c -k --apparent-size "${files[@]/#/$stage/}" | tail -1 | cut -f1)
makensis -V2 -INPUTCHARSET UTF8 \
  "-DVERSION=$version" "-DSTAGE=$stage" "-DICON=$build/data/windows/brindle-crawler.ico" \
  "-DOUTFILE=$setup" "-DSIZE_KB=$size_kb" data/windows/installer.nsi
echo "$setup"
