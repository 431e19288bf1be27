#!/usr/bin/env bash
# Builds the Debian package from a build folder, checks it with lintian, unpacks it into a
# temporary root and checks it as a desktop would see it: every file where the desktop entry and
# the metadata say, both valid, the manual pages and a change log, the command-line program
# running without a display, and the unpacked program opening its window with its icon and the
# window class its desktop entry names. Run by CTest under the virtual X server.
#   check_package.sh BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/../scripts/wait_for.sh"
build=$1
id=org.example.BrindleCrawler
work=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

(cd "$build" && cpack -G DEB -B "$work/out" >/dev/null) || fail "cpack"
deb=$(ls "$work"/out/brindle-crawler_*_*.deb)
[ "$(dpkg-deb -f "$deb" Package)" = brindle-crawler ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = 1.0.0 ] || fail "version"
# The section matches the menu category of the desktop entry: Network is "net".
grep -qx "Categories=Network;.*" "$(dirname "$0")/../data/$id.desktop" || fail "menu category"
[ "$(dpkg-deb -f "$deb" Section)" = net ] || fail "section"
# Debian's own checks: no error (lintian exits non-zero on one), and the tags it found shown.
lintian --fail-on error "$deb" >"$work/lintian.txt" 2>&1 ||
  { cat "$work/lintian.txt"; fail "lintian"; }
cat "$work/lintian.txt"
dpkg-deb -f "$deb" Maintainer | grep -qx "The Brindle team <brindle@example.org>" || fail "maintainer"
dpkg-deb -f "$deb" Depends | grep -q libwxgtk3.2 || fail "dependencies from dpkg-shlibdeps"
root=$work/root
dpkg-deb -x "$deb" "$root"

desktop=$root/usr/share/applications/$id.desktop
metainfo=$root/usr/share/metainfo/$id.metainfo.xml
for file in usr/bin/brindle-crawler usr/bin/brindle-crawl "usr/share/applications/$id.desktop" \
  "usr/share/metainfo/$id.metainfo.xml" "usr/share/icons/hicolor/scalable/apps/$id.svg" \
  usr/share/doc/brindle-crawler/copyright usr/share/doc/brindle-crawler/changelog.gz \
  usr/share/man/man1/brindle-crawler.1.gz usr/share/man/man1/brindle-crawl.1.gz \
  usr/share/brindle-crawler/screenshot.png; do
  [ -f "$root/$file" ] || fail "missing /$file"
done
for size in 16 24 32 48 64 128 256; do
  png=$root/usr/share/icons/hicolor/${size}x$size/apps/$id.png
  file "$png" | grep -q "PNG image data, $size x $size" || fail "icon ${size}x$size"
done
# What the desktop entry and the metadata point at is there.
exec_name=$(sed -n 's/^Exec=//p' "$desktop")
[ -x "$root/usr/bin/$exec_name" ] || fail "Exec=$exec_name is not an installed program"
[ "$(sed -n 's/^Icon=//p' "$desktop")" = "$id" ] || fail "Icon= is not the application id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "launchable"
grep -q "<binary>$exec_name</binary>" "$metainfo" || fail "provided binary"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
# The manual pages read without a complaint from groff, and name their programs.
for program in brindle-crawler brindle-crawl; do
  page=$root/usr/share/man/man1/$program.1.gz
  zcat "$page" | groff -man -Tutf8 -ww -z 2>"$work/groff.txt" && [ ! -s "$work/groff.txt" ] ||
    { cat "$work/groff.txt"; fail "manual page of $program"; }
  zcat "$page" | grep -qF "$program \\- " || fail "manual page name of $program"
done
# The command-line program runs without a display.
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/brindle-crawl" --version)" = \
  "brindle-crawl 1.0.0" ] || fail "brindle-crawl --version"
# The metadata promises no address it does not have: no placeholder home page or screenshot.
! grep -q "example.org" "$metainfo" || fail "a placeholder address in the metadata"
appstreamcli validate --no-net --pedantic "$metainfo" >"$work/appstream.txt" 2>&1 ||
  { cat "$work/appstream.txt"; fail "appstreamcli validate"; }

# The unpacked program: its window, with its icon and the class the desktop entry names. Without
# an accessibility bus: one started for it would stay announced on the display after this check.
NO_AT_BRIDGE=1 "$root/usr/bin/brindle-crawler" >/dev/null 2>&1 &
pid=$!
window=""
for _ in $(seq 100); do
  window=$(xdotool search --name "^Brindle Image Crawler$" 2>/dev/null | head -n 1) && [ -n "$window" ] && break
  sleep 0.2
done
[ -n "$window" ] || fail "the window did not appear"
# The icon is set once the window is shown; a loaded machine may take a while to get there.
window_has_icon() { xprop -id "$window" _NET_WM_ICON | grep -q "Icon (128 x 128)"; }
wait_for 10 "the window's icon" window_has_icon || fail "the window has no icon"
class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
xprop -id "$window" WM_CLASS | grep -q "\"$class\"" ||
  fail "window class $(xprop -id "$window" WM_CLASS) is not $class"
echo "package checked: $(basename "$deb")"
