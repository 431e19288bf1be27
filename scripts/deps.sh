# Installs the Debian packages the project needs, once, when any is missing.
# Sourced by the other scripts: `install_packages PKG...`.

install_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
}

# What building and running the program needs.
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config python3 libwxgtk3.2-dev libcurl4-openssl-dev
  libpcre2-dev libsqlite3-dev libssl-dev libglib2.0-dev libgtest-dev libx11-dev libxtst-dev
  libgtk-3-dev fonts-dejavu-core librsvg2-bin libcli11-dev)
# What building the Debian package adds.
PACKAGE_PACKAGES=(dpkg-dev file)
# What the test suite adds: a virtual X server and a window manager on it, clang for the fuzzers,
# clang-format for the formatting check, and the package checks (lintian, groff for the manual).
TEST_PACKAGES=(xvfb xauth openbox clang libclang-rt-14-dev clang-format git desktop-file-utils
  xdotool appstream x11-utils dbus at-spi2-core python3-pyatspi gir1.2-atspi-2.0 lintian groff-base
  "${PACKAGE_PACKAGES[@]}")
# What the Windows cross-build adds: Debian's MinGW-w64 (posix threads) and its zlib, the tools
# that fetch and unpack Debian's source packages and regenerate their autotools files, tclsh for
# SQLite's generated sources, Wine to run what was built, and icoutils (icotool makes the
# programs' .ico, wrestool reads their resources back in the tests).
WINDOWS_PACKAGES=(cmake ninja-build make pkg-config g++-mingw-w64-x86-64-posix
  gcc-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64 libz-mingw-w64-dev
  dpkg-dev autoconf automake libtool tcl wine wine64 icoutils)
# What packing the Windows programs adds: the zip of the portable copy and NSIS's makensis for the
# installer.
WINDOWS_PACKAGING_PACKAGES=(zip nsis)
