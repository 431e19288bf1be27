#!/usr/bin/env bash
# Shows that check_windows_resources.py catches each way the programs' resources can go wrong:
# the resource scripts of data/windows/ are copied, one fault is planted in each copy (a manifest
# too many or too few, a setting left out of the manifest, an icon size missing, the wrong icon
# first, the version block missing or wrong), each copy is compiled with windres into a small
# Windows program, and the check must refuse it with the matching line. The copies as they are
# must pass. Run by CTest in the Windows build.
#   check_windows_resources_test.sh SOURCE_DIR BUILD_DIR "WX_INCLUDE_DIR;..."
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$1
build_dir=$2
IFS=';' read -r -a wx_dirs <<<"${3:-}"
version=$(sed -n 's/^#define BRINDLE_VERSION_TEXT "\(.*\)"$/\1/p' "$build_dir/brindle_version.h")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

echo 'int main(void) { return 0; }' >"$work/main.c"
x86_64-w64-mingw32-gcc -c -o "$work/main.o" "$work/main.c"

# A copy of the scripts, the manifests and the icon, to plant a fault in.
fresh_copy() {
  local dir=$1
  mkdir -p "$dir"
  cp "$source_dir"/*.rc "$source_dir"/*.manifest "$build_dir/brindle_version.h" \
    "$build_dir/brindle-crawler.ico" "$dir/"
}

# An .ico of the rendered PNGs, the sizes given, 256 as PNG unless told "bitmap".
make_icon() {
  local dir=$1 sizes=$2 big=${3:-png}
  local pngs=()
  for size in $sizes; do pngs+=("$build_dir/icon/$size.png"); done
  if [ "$big" = png ]; then
    icotool --create --output="$dir/brindle-crawler.ico" "${pngs[@]}" --raw="$build_dir/icon/256.png"
  else
    icotool --create --output="$dir/brindle-crawler.ico" "${pngs[@]}" "$build_dir/icon/256.png"
  fi
}

# Compiles DIR/SCRIPT.rc into DIR/out/SCRIPT.exe (the name the version block expects).
build_program() {
  local dir=$1 script=$2
  local includes=(-I "$dir")
  for wx in "${wx_dirs[@]}"; do [ -n "$wx" ] && includes+=(-I "$wx"); done
  (cd "$dir" && x86_64-w64-mingw32-windres "${includes[@]}" -i "$script.rc" -o res.o)
  mkdir -p "$dir/out"
  x86_64-w64-mingw32-gcc -o "$dir/out/$script.exe" "$work/main.o" "$dir/res.o"
}

# case NAME KIND FILE SED-EXPRESSION EXPECTED-LINE: plants the fault with sed (or, for FILE
# "icon", builds the icon from the sizes SED-EXPRESSION names), builds the program of KIND and
# expects the check to fail with a line holding EXPECTED-LINE.
case_of() {
  local name=$1 kind=$2 file=$3 edit=$4 expected=$5
  local script=brindle-crawl
  [ "$kind" = window ] && script=brindle-crawler
  local dir="$work/$name"
  fresh_copy "$dir"
  case "$file" in
    icon) make_icon "$dir" "$edit" ;;
    icon-bitmap) make_icon "$dir" "$edit" bitmap ;;
    -) ;;
    *)
      local before
      before=$(md5sum <"$dir/$file")
      sed -i -e "$edit" "$dir/$file"
      if [ "$(md5sum <"$dir/$file")" = "$before" ]; then
        echo "FAILED $name: the edit '$edit' changed nothing in $file" >&2
        failures=$((failures + 1))
        return
      fi
      ;;
  esac
  build_program "$dir" "$script"
  local output status=0
  output=$("$here/check_windows_resources.py" --kind "$kind" --version "$version" \
    "$dir/out/$script.exe") || status=$?
  if [ -z "$expected" ]; then
    if [ $status -ne 0 ]; then
      echo "FAILED $name: the unchanged resources were refused: $output" >&2
      failures=$((failures + 1))
      return
    fi
  elif [ $status -eq 0 ] || ! grep -qF -- "$expected" <<<"$output"; then
    echo "FAILED $name: expected a line with '$expected', got: $output" >&2
    failures=$((failures + 1))
    return
  fi
  echo "ok $name"
}

small="16 20 24 32 40 48 64"
case_of unchanged-console console - '' ''
case_of unchanged-window window - '' ''
# windres keeps the last of two manifests of one id, with no more than a warning: wxWidgets' own
# then silently replaces the program's.
case_of wx-manifest-kept window brindle-crawler.rc '/wxUSE_NO_MANIFEST/d' \
  'the manifest lacks activeCodePage UTF-8'
case_of no-manifest console brindle-crawl.rc '/RT_MANIFEST/d' '0 application manifests'
case_of per-monitor-v1 window brindle-crawler.manifest 's/>PerMonitorV2</>PerMonitor</' \
  'dpiAwareness PerMonitorV2'
case_of no-dpi-fallback window brindle-crawler.manifest '/<dpiAware /d' 'dpiAware true/pm'
case_of old-common-controls window brindle-crawler.manifest 's/"6\.0\.0\.0"/"5.82.0.0"/' \
  'common controls 6'
case_of administrator console brindle-crawl.manifest 's/asInvoker/requireAdministrator/' \
  'requestedExecutionLevel'
case_of ansi-code-page window brindle-crawler.manifest '/activeCodePage/d' 'activeCodePage UTF-8'
case_of short-paths console brindle-crawl.manifest '/longPathAware/d' 'longPathAware'
case_of windows-8-only console brindle-crawl.manifest 's/8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a/4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38/' \
  'supportedOS Windows 10/11'
case_of icon-without-20 console icon "16 24 32 40 48 64" 'icon sizes'
case_of icon-without-48 window icon "16 20 24 32 40 64" 'icon sizes'
case_of icon-256-as-bitmap console icon-bitmap "$small" 'not kept as PNG'
case_of toolkit-icon-first window brindle-crawler.rc 's/^appicon ICON/zzicon ICON/' \
  'first icon group is WXICON_AAA'
case_of no-version-block console brindle-crawl.rc '/version_info.rc/d' '0 version blocks'
case_of product-name window version_info.rc 's/"Brindle Image Crawler"/"Brindle"/' 'ProductName'
case_of fixed-version console version_info.rc 's/BRINDLE_VERSION_PATCH, 0/BRINDLE_VERSION_PATCH, 1/' \
  'fixed file and product versions'
case_of original-file-name console version_info.rc 's/PROGRAM_NAME ".exe"/"crawl.exe"/' \
  'OriginalFilename'
case_of no-company window version_info.rc '/CompanyName/d' 'CompanyName'

if [ $failures -ne 0 ]; then
  echo "$failures planted faults were not caught" >&2
  exit 1
fi
echo "every planted fault was caught"
