#!/usr/bin/env bash
# The Windows packages under Wine, as a user meets them:
#
# - the installer, silent, for every user and for the user alone, both at once: the files, the
#   Start menu entries, the uninstall entries (HKLM and HKCU) with their values, the installed
#   brindle-crawl.exe answering and, on an X display, the installed window opening;
# - each uninstaller, the per-user one started without its mode (as from Explorer): it removes
#   its own copy, its entry and its shortcut and nothing of the other copy, and leaves whatever
#   the user put there (a file in the program's folder, the settings, the archive);
# - the portable zip: the files it lists, CR LF text, brindle-crawl.exe run from the unpacked
#   folder.
#
#   windows_installer_test.sh BUILD_DIR        (the packages made by scripts/package-windows.sh)
#
# Runs in the Wine prefix of $WINEPREFIX (scripts/test-windows.sh's), or in one of its own.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../scripts/wait_for.sh"
build=$(cd "$1" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
setup="$build/brindle-crawler-$version-setup.exe"
zip="$build/brindle-crawler-$version-win64.zip"
if [ ! -f "$setup" ] || [ ! -f "$zip" ]; then
  echo "No packages of version '$version' in $build: scripts/package-windows.sh makes them" >&2
  exit 1
fi
wine=$(command -v wine || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
# winemenubuilder would copy each Start menu entry into the Linux desktop's menu, in $HOME.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
work=$(mktemp -d "${TMPDIR:-/tmp}/brindle-installer.XXXXXX")
own_prefix=""
if [ -z "${WINEPREFIX:-}" ]; then
  own_prefix=1
  export WINEPREFIX="$work/prefix"
  "$wine" wineboot --init >/dev/null 2>&1 || true
fi
cleanup() {
  [ -n "$own_prefix" ] && "$wineserver" -k 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
check() {
  local what=$1
  shift
  if "$@"; then
    echo "ok $what"
  else
    echo "FAILED $what" >&2
    failures=$((failures + 1))
  fi
}

# A folder of Windows' environment (%LOCALAPPDATA%...) as Windows and as Linux see it.
windows_variable() { "$wine" cmd /c "echo %$1%" </dev/null | tr -d '\r'; }
linux_path() { "$wine" winepath -u "$1" </dev/null | tr -d '\r'; }
# One value of a registry key, or nothing.
registry_value() {
  "$wine" reg query "$1" /v "$2" </dev/null 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}
has_key() { "$wine" reg query "$1" </dev/null >/dev/null 2>&1; }
no_key() { ! has_key "$1"; }

local_data=$(windows_variable LOCALAPPDATA)
roaming=$(windows_variable APPDATA)
program_files=$(windows_variable ProgramFiles)
program_data=$(windows_variable ProgramData)
key_tail='Software\Microsoft\Windows\CurrentVersion\Uninstall\BrindleCrawler'
installed=(brindle-crawler.exe brindle-crawl.exe README.txt LICENSE.txt Uninstall.exe)

# Where each mode puts things: the folder, the Start menu entry, the uninstall key.
folder_of() {
  case $1 in
    AllUsers) echo "$program_files\\Brindle Crawler" ;;
    CurrentUser) echo "$local_data\\Programs\\Brindle Crawler" ;;
  esac
}
shortcut_of() {
  case $1 in
    AllUsers) linux_path "$program_data\\Microsoft\\Windows\\Start Menu\\Programs\\Brindle Image Crawler.lnk" ;;
    CurrentUser) linux_path "$roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Brindle Image Crawler.lnk" ;;
  esac
}
key_of() {
  case $1 in
    AllUsers) echo "HKLM\\$key_tail" ;;
    CurrentUser) echo "HKCU\\$key_tail" ;;
  esac
}

every_file_installed() {
  local dir=$1
  for file in "${installed[@]}"; do [ -f "$dir/$file" ] || return 1; done
  cmp -s "$dir/brindle-crawler.exe" "$build/brindle-crawler.exe" &&
    cmp -s "$dir/brindle-crawl.exe" "$build/brindle-crawl.exe"
}
no_file_installed() {
  local dir=$1
  for file in "${installed[@]}"; do [ ! -e "$dir/$file" ] || return 1; done
}
# The shortcut names the installed window program (Unicode strings in the .lnk).
shortcut_starts() { [ -f "$1" ] && strings -a -el "$1" | grep -qiF "$2\\brindle-crawler.exe"; }
equals() { [ "$1" = "$2" ] || { echo "  '$1' is not '$2'" >&2 && return 1; }; }

# check_installed MODE [FOLDER]: a copy installed in that mode, into the mode's own folder or
# FOLDER.
check_installed() {
  local mode=$1
  local folder=${2:-$(folder_of "$mode")}
  local dir key
  dir=$(linux_path "$folder")
  key=$(key_of "$mode")
  check "$mode: the files are in $folder" every_file_installed "$dir"
  check "$mode: the Start menu entry" shortcut_starts "$(shortcut_of "$mode")" "$folder"
  check "$mode: DisplayName" equals "$(registry_value "$key" DisplayName)" "Brindle Image Crawler"
  check "$mode: DisplayVersion" equals "$(registry_value "$key" DisplayVersion)" "$version"
  check "$mode: Publisher" equals "$(registry_value "$key" Publisher)" "The Brindle team"
  check "$mode: DisplayIcon" equals "$(registry_value "$key" DisplayIcon)" \
    "\"$folder\\brindle-crawler.exe\",0"
  check "$mode: InstallLocation" equals "$(registry_value "$key" InstallLocation)" "$folder"
  check "$mode: UninstallString" equals "$(registry_value "$key" UninstallString)" \
    "\"$folder\\Uninstall.exe\" /$mode"
  check "$mode: QuietUninstallString" equals "$(registry_value "$key" QuietUninstallString)" \
    "\"$folder\\Uninstall.exe\" /$mode /S"
  check "$mode: NoModify" equals "$(registry_value "$key" NoModify)" 0x1
  check "$mode: NoRepair" equals "$(registry_value "$key" NoRepair)" 0x1
  # The installed files' size in KiB, within one KiB a file of rounding.
  local size expected
  size=$(($(registry_value "$key" EstimatedSize)))
  expected=$(du -c -k --apparent-size "${installed[@]/#/$dir/}" | tail -1 | cut -f1)
  check "$mode: EstimatedSize $size KiB" [ $((size - expected)) -le 5 -a $((expected - size)) -le 5 ]
  check "$mode: the installed brindle-crawl.exe answers" equals \
    "$("$wine" "$folder\\brindle-crawl.exe" --version </dev/null | tr -d '\r')" \
    "brindle-crawl $version"
  if [ -n "${DISPLAY:-}" ]; then
    check "$mode: the installed brindle-crawler.exe opens its window" window_opens "$folder"
  fi
}

# Starts the window program of a folder and waits for its window; then ends it, and waits for the
# window to go, so that the next start is not mistaken for this one.
window_opens() {
  local title='^Brindle Image Crawler$' pid status=0
  "$wine" "$1\\brindle-crawler.exe" </dev/null >/dev/null 2>&1 &
  pid=$!
  wait_for 60 "the installed window" xdotool search --onlyvisible --name "$title" || status=1
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  wait_for 30 "the window to close" sh -c "! xdotool search --onlyvisible --name '$title'" ||
    status=1
  return $status
}

# uninstall MODE COMMAND [FOLDER]: runs an uninstall command line as Windows would (the
# uninstaller copies itself away and returns at once), then waits until its last step, the
# entry's removal, is done.
uninstall() {
  local mode=$1 command=$2
  local key dir
  key=$(key_of "$mode")
  dir=$(linux_path "${3:-$(folder_of "$mode")}")
  # shellcheck disable=SC2086  # the command line's own words, as the registry holds them
  eval "\"$wine\" $command" </dev/null
  wait_for 60 "the uninstaller to remove its files" test ! -e "$dir/Uninstall.exe"
  wait_for 60 "the uninstaller to remove its entry" no_key "$key"
}

echo "== the installer, for every user and for the user alone"
check "the installer for every user ends well" "$wine" "$setup" /S /AllUsers </dev/null
check_installed AllUsers
check "the installer for the user alone ends well" "$wine" "$setup" /S /CurrentUser </dev/null
check_installed CurrentUser

echo "== what the user keeps"
user_dir=$(linux_path "$(folder_of CurrentUser)")
settings=$(linux_path "$roaming\\Brindle Crawler")/Config.ini
archive=$(linux_path "$local_data\\Brindle Crawler")/archive.sqlite
mkdir -p "$(dirname "$settings")" "$(dirname "$archive")"
printf 'DirPath = D:\\pictures\r\n' >"$settings"
printf 'not really sqlite' >"$archive"
printf 'mine\r\n' >"$user_dir/notes.txt"

echo "== the user's copy, uninstalled as from Explorer (no mode named)"
uninstall CurrentUser "\"$(folder_of CurrentUser)\\Uninstall.exe\" /S"
check "CurrentUser: every installed file is gone" no_file_installed "$user_dir"
check "CurrentUser: the Start menu entry is gone" test ! -e "$(shortcut_of CurrentUser)"
check "CurrentUser: the entry is gone" no_key "$(key_of CurrentUser)"
check "CurrentUser: the user's file stays, and its folder" test -f "$user_dir/notes.txt"
check "the copy for every user is untouched" every_file_installed \
  "$(linux_path "$(folder_of AllUsers)")"
check "its entry too" has_key "$(key_of AllUsers)"
check "and its Start menu entry" test -f "$(shortcut_of AllUsers)"

echo "== the copy for every user, uninstalled by its QuietUninstallString"
uninstall AllUsers "$(registry_value "$(key_of AllUsers)" QuietUninstallString)"
all_dir=$(linux_path "$(folder_of AllUsers)")
check "AllUsers: every installed file is gone" no_file_installed "$all_dir"
check "AllUsers: the emptied folder is gone" test ! -e "$all_dir"
check "AllUsers: the Start menu entry is gone" test ! -e "$(shortcut_of AllUsers)"
check "the settings stay" test -f "$settings"
check "the archive stays" test -f "$archive"

echo "== a folder of the user's choice (/D=)"
# NSIS reads /D= unquoted to the end of the line: a folder with no space, as Wine quotes an
# argument that has one.
chosen='C:\Apps\Brindle'
check "the installer into $chosen ends well" "$wine" "$setup" /S /CurrentUser "/D=$chosen" </dev/null
check_installed CurrentUser "$chosen"
uninstall CurrentUser "$(registry_value "$(key_of CurrentUser)" QuietUninstallString)" "$chosen"
check "$chosen: every installed file is gone, and the folder" test ! -e "$(linux_path "$chosen")"

echo "== the portable zip"
unpacked="$work/Brindle Crawler portable"
mkdir -p "$unpacked"
(cd "$unpacked" && unzip -q "$zip")
check "the zip holds the two programs and two texts" equals \
  "$(cd "$unpacked" && find . -type f | sort | tr '\n' ' ')" \
  "./LICENSE.txt ./README.txt ./brindle-crawl.exe ./brindle-crawler.exe "
# The programs as built, which the suites and the window's tests under Wine tried as portable
# copies.
check "the zip's programs are the ones built" cmp -s "$unpacked/brindle-crawler.exe" \
  "$build/brindle-crawler.exe"
check "and brindle-crawl.exe too" cmp -s "$unpacked/brindle-crawl.exe" "$build/brindle-crawl.exe"
crlf_only() { [ -s "$1" ] && ! sed 's/\r$//' "$1" | grep -q $'\r' && ! grep -qv $'\r$' "$1"; }
check "README.txt has CR LF lines" crlf_only "$unpacked/README.txt"
check "LICENSE.txt has CR LF lines" crlf_only "$unpacked/LICENSE.txt"
check "README.txt names the version" grep -q "Crawler $version for Windows" "$unpacked/README.txt"
check "the unpacked brindle-crawl.exe answers" equals \
  "$("$wine" "$unpacked/brindle-crawl.exe" --version </dev/null | tr -d '\r')" \
  "brindle-crawl $version"

if [ $failures -ne 0 ]; then
  echo "$failures checks of the Windows packages failed" >&2
  exit 1
fi
echo "the installer, its uninstallers and the zip do what they should"
