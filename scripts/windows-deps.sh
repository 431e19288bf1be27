#!/usr/bin/env bash
# Cross-builds the libraries the Windows programs link against, from Debian's own source
# packages, as static libraries for x86_64-w64-mingw32, and caches each outside the repository.
#
#   eval "$(scripts/windows-deps.sh)"    # or: source scripts/windows-deps.sh && windows_deps
#
# Progress goes to standard error; standard output gets the shell lines that name what was built:
#   WINDOWS_DEPS_PREFIX_PATH  the install prefixes, ';'-separated (for CMAKE_PREFIX_PATH)
#   WINDOWS_WX_CONFIG         wx-config of the wxMSW build (for FindwxWidgets)
#
# Each library is installed into ${XDG_CACHE_HOME:-$HOME/.cache}/brindle-windows/<key>/, where
# the key holds the Debian source version, the MinGW compiler and runtime versions, and a digest
# of the recipe below (options, toolchain file): a change to any of them builds that library
# anew, and an unchanged one is taken from the cache. A prefix is complete only when its stamp
# file is there, so a build that was stopped halfway is started over.
#
# The sources come through `apt-get source` from the Debian mirror this machine already uses
# (deb-src lines are added beside its own), never from anywhere else.

WINDOWS_DEPS_SCRIPT="$(readlink -f "${BASH_SOURCE[0]}")"
WINDOWS_REPO="$(dirname "$(dirname "$WINDOWS_DEPS_SCRIPT")")"
WINDOWS_TRIPLET=x86_64-w64-mingw32
WINDOWS_CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/brindle-windows"
WINDOWS_TOOLCHAIN_FILE="$WINDOWS_REPO/cmake/mingw-w64-x86_64.cmake"
WINDOWS_JOBS="${WINDOWS_JOBS:-2}"
WINDOWS_DEB_SRC_FILE=/etc/apt/sources.list.d/brindle-deb-src.sources

# Sourced: builds (or finds) the libraries and sets the variables named above.
windows_deps() {
  local env_lines
  env_lines="$(bash "$WINDOWS_DEPS_SCRIPT")" || return 1
  eval "$env_lines"
}

_say() { echo "windows-deps: $*" >&2; }

_as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Runs a heavy step at the lowest priority: the build machine's cores are shared.
_low() { nice -n 19 "$@"; }

# --- Debian sources -------------------------------------------------------------------------

_codename() { (. /etc/os-release && echo "${VERSION_CODENAME}"); }

# Prints deb-src stanzas for the Debian entries of the machine's deb822 .sources files: the same
# URIs, suites, components and key, so the sources come from where the binaries come from.
_deb_src_from_deb822() {
  local codename="$1" file
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -e "$file" ] && [ "$file" != "$WINDOWS_DEB_SRC_FILE" ] || continue
    awk -v codename="$codename" '
      function flush() {
        if (types ~ /(^| )deb( |$)/ && enabled != "no" && suites ~ ("(^| )" codename)) {
          printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\n", uris, suites, comps
          if (signed != "") printf "Signed-By: %s\n", signed
          printf "\n"
        }
        types = uris = suites = comps = signed = enabled = ""; last = ""
      }
      /^#/ { next }
      /^[ \t]*$/ { flush(); next }
      /^[ \t]/ { if (last == "signed-by") signed = signed "\n" $0; next }
      {
        field = tolower($0); sub(/:.*/, "", field)
        value = $0; sub(/^[^:]*:[ \t]*/, "", value)
        last = field
        if (field == "types") types = value
        else if (field == "uris") uris = value
        else if (field == "suites") suites = value
        else if (field == "components") comps = value
        else if (field == "signed-by") signed = value
        else if (field == "enabled") enabled = tolower(value)
      }
      END { flush() }' "$file"
  done
}

# The same for one-line entries ("deb [options] URI suite components").
_deb_src_from_lines() {
  local codename="$1" file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -e "$file" ] || continue
    awk -v codename="$codename" '
      $1 == "deb" {
        suite = ($2 ~ /^\[/) ? "" : $3
        for (i = 2; i <= NF; i++) if ($i ~ /\]$/) { suite = $(i + 2); break }
        if (suite ~ ("^" codename)) { $1 = "deb-src"; print }
      }' "$file"
  done
}

# Whether the machine had deb-src entries of its own (then none are added).
_has_deb_src() {
  local file
  grep -Eqs '^[[:space:]]*deb-src[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list &&
    return 0
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -e "$file" ] && [ "$file" != "$WINDOWS_DEB_SRC_FILE" ] || continue
    grep -Eiqs '^Types:.*deb-src' "$file" && return 0
  done
  return 1
}

windows_add_deb_src() {
  local codename stanzas lines
  codename="$(_codename)"
  if ! _has_deb_src; then
    stanzas="$(_deb_src_from_deb822 "$codename")"
    lines="$(_deb_src_from_lines "$codename")"
    if [ -n "$stanzas" ]; then
      if [ "$(cat "$WINDOWS_DEB_SRC_FILE" 2>/dev/null)" != "$stanzas" ]; then
        _say "adding deb-src entries for the machine's own Debian mirror: $WINDOWS_DEB_SRC_FILE"
        printf '%s\n' "$stanzas" | _as_root tee "$WINDOWS_DEB_SRC_FILE" >/dev/null
      fi
    elif [ -n "$lines" ]; then
      local list="${WINDOWS_DEB_SRC_FILE%.sources}.list"
      if [ "$(cat "$list" 2>/dev/null)" != "$lines" ]; then
        _say "adding deb-src lines for the machine's own Debian mirror: $list"
        printf '%s\n' "$lines" | _as_root tee "$list" >/dev/null
      fi
    else
      _say "no Debian '$codename' entry found in /etc/apt: cannot add deb-src lines"
      return 1
    fi
  fi
  if [ -z "$(apt-cache showsrc wxwidgets3.2 2>/dev/null)" ]; then
    _say "reading the source package lists"
    _as_root apt-get update -qq >&2
  fi
}

# Prints the versions of a source package the lists know, newest first.
_source_versions() {
  local pkg="$1" v out=()
  for v in $(apt-cache showsrc "$pkg" 2>/dev/null |
    awk -v pkg="$pkg" '/^Package: /{p = $2} /^Version: /{if (p == pkg) print $2}' | sort -u); do
    local i=${#out[@]}
    out+=("$v")
    while [ "$i" -gt 0 ] && dpkg --compare-versions "${out[i - 1]}" lt "${out[i]}"; do
      local t="${out[i - 1]}"
      out[i - 1]="${out[i]}"
      out[i]="$t"
      i=$((i - 1))
    done
  done
  printf '%s\n' "${out[@]}"
}

# Brings the newest version of a source package that the mirror serves into the download folder
# (kept from one run to the next) and prints that version. A mirror may list a version in a suite
# whose sources it does not carry; the next older one is taken then, and said.
windows_fetch_source() {
  local pkg="$1" dir="$WINDOWS_CACHE/sources" ver newest=""
  mkdir -p "$dir"
  for ver in $(_source_versions "$pkg"); do
    [ -n "$newest" ] || newest="$ver"
    if [ ! -e "$dir/${pkg}_${ver#*:}.dsc" ]; then
      (cd "$dir" && apt-get source --download-only -qq "$pkg=$ver" >/dev/null 2>&1) || {
        rm -f "$dir/${pkg}_${ver#*:}.dsc"
        continue
      }
    fi
    [ "$ver" = "$newest" ] || _say "$pkg $newest: the mirror serves no source for it, taking $ver"
    echo "$ver"
    return 0
  done
  _say "$pkg: no version of this source package could be fetched from the mirror"
  return 1
}

# --- Keys and the cache ---------------------------------------------------------------------

_pkg_version() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null; }

windows_toolchain_key() {
  echo "gcc$(_pkg_version gcc-mingw-w64-x86-64-posix)-crt$(_pkg_version mingw-w64-x86-64-dev)"
}

# A short digest of how a library is built: its recipe function, the toolchain file, the binutils,
# and whatever else the caller passes (the key of a library it builds upon).
_recipe_digest() {
  {
    declare -f "$1"
    declare -f _cmake_build _configure_build
    cat "$WINDOWS_TOOLCHAIN_FILE"
    _pkg_version binutils-mingw-w64-x86-64
    shift
    printf '%s\n' "$@"
  } | sha256sum | cut -c1-8
}

# Builds one library unless its prefix is cached; prints the prefix.
#   windows_library PKG RECIPE [EXTRA_KEY...]
# RECIPE is called in the unpacked source folder with the prefix as its argument.
windows_library() {
  local pkg="$1" recipe="$2"
  shift 2
  local ver key prefix work log start
  ver="$(windows_fetch_source "$pkg")" || return 1
  key="${pkg}-${ver//:/_}_$(windows_toolchain_key)_$(_recipe_digest "$recipe" "$@")"
  prefix="$WINDOWS_CACHE/$key"
  if [ -e "$prefix/.complete" ]; then
    _say "$pkg $ver: cached in $prefix"
    echo "$prefix"
    return 0
  fi
  _say "$pkg $ver: building into $prefix"
  start=$SECONDS
  rm -rf "$prefix"
  work="$WINDOWS_CACHE/work/$key"
  log="$WINDOWS_CACHE/logs/$key.log"
  rm -rf "$work"
  mkdir -p "$work" "$(dirname "$log")"
  dpkg-source -q -x "$WINDOWS_CACHE/sources/${pkg}_${ver#*:}.dsc" "$work/src" >"$log" 2>&1 || {
    _say "$pkg: unpacking failed, see $log"
    return 1
  }
  # The recipe runs with errexit on, which bash would ignore inside an `if` or after `||`.
  local errexit=0 status
  [[ $- == *e* ]] && errexit=1
  set +e
  (
    set -e
    cd "$work/src"
    "$recipe" "$prefix"
  ) >>"$log" 2>&1
  status=$?
  [ "$errexit" -eq 0 ] || set -e
  if [ "$status" -ne 0 ]; then
    _say "$pkg: the build failed; the end of $log:"
    tail -n 30 "$log" >&2
    return 1
  fi
  rm -rf "$prefix/share/man" "$prefix/share/doc"
  touch "$prefix/.complete"
  rm -rf "$work"
  _say "$pkg $ver: built in $((SECONDS - start)) s"
  echo "$prefix"
}

# --- Recipes --------------------------------------------------------------------------------
# Each runs in the unpacked source (Debian's patches applied) and installs into the prefix $1.

_configure_build() {
  local prefix="$1"
  shift
  _low ./configure --host="$WINDOWS_TRIPLET" --build="$(dpkg-architecture -qDEB_BUILD_GNU_TYPE)" \
    --prefix="$prefix" --disable-shared --enable-static "$@"
  _low make -j"$WINDOWS_JOBS"
  make install
}

_cmake_build() {
  local prefix="$1"
  shift
  _low cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$WINDOWS_TOOLCHAIN_FILE" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF "$@"
  _low cmake --build build-windows -j "$WINDOWS_JOBS"
  cmake --install build-windows
}

# PCRE2: the 8-bit library only, with the JIT as Debian builds it. Its own configure is used
# because that writes -DPCRE2_STATIC into libpcre2-8.pc, which a static Windows build needs.
# PCRE2_STATIC is given to the build as well: the POSIX wrapper's test program would otherwise
# look for the library's functions in a DLL.
recipe_pcre2() {
  _configure_build "$1" CC="$WINDOWS_TRIPLET-gcc-posix" CPPFLAGS=-DPCRE2_STATIC \
    --enable-pcre2-8 --disable-pcre2-16 --disable-pcre2-32 --enable-jit \
    --disable-pcre2grep-libz --disable-pcre2grep-libbz2 --disable-pcre2test-libreadline
}

# SQLite: Debian regenerates the configure script after its patches, and builds with these
# compile-time options; the same ones here keep the archive behaving as on Linux. Its configure
# takes the suffix of the programs it runs during the build (mksourceid, lemon) from the cross
# compiler, and tells Windows from it only through config_TARGET_EXEEXT: both are set right here.
# The sqlite3 shell it builds on the way is not kept.
recipe_sqlite3() {
  _low autoreconf -fi
  config_TARGET_EXEEXT=.exe _low ./configure --host="$WINDOWS_TRIPLET" \
    --build="$(dpkg-architecture -qDEB_BUILD_GNU_TYPE)" --prefix="$1" --disable-shared \
    --enable-static CC="$WINDOWS_TRIPLET-gcc-posix" BCC=gcc TCLSH_CMD=tclsh \
    --enable-threadsafe --disable-tcl --disable-readline --disable-editline \
    --disable-load-extension --enable-json --enable-fts4 --enable-fts5 \
    CFLAGS="-O2 -fno-strict-aliasing -DSQLITE_SECURE_DELETE -DSQLITE_ENABLE_COLUMN_METADATA \
-DSQLITE_ENABLE_FTS3 -DSQLITE_ENABLE_FTS3_PARENTHESIS -DSQLITE_ENABLE_RTREE=1 \
-DSQLITE_SOUNDEX=1 -DSQLITE_ENABLE_UNLOCK_NOTIFY -DSQLITE_OMIT_LOOKASIDE=1 \
-DSQLITE_ENABLE_DBSTAT_VTAB -DSQLITE_ALLOW_ROWID_IN_VIEW -DSQLITE_ENABLE_UPDATE_DELETE_LIMIT=1 \
-DSQLITE_ENABLE_JSON1 -DSQLITE_LIKE_DOESNT_MATCH_BLOBS -DSQLITE_THREADSAFE=1 \
-DSQLITE_USE_URI=1 -DSQLITE_MAX_SCHEMA_RETRY=25 -DSQLITE_ENABLE_PREUPDATE_HOOK \
-DSQLITE_ENABLE_SESSION -DSQLITE_ENABLE_STMTVTAB -DSQLITE_MAX_VARIABLE_NUMBER=250000"
  grep -q -- '-DSQLITE_OS_WIN=1' Makefile
  _low make -j"$WINDOWS_JOBS" BEXE= CROSS_BUILDING=yes
  make install BEXE= CROSS_BUILDING=yes
  rm -rf "${1:?}/bin"
}

# libcurl: HTTP and HTTPS only, TLS through Windows' own Schannel (certificates from the Windows
# store, so no OpenSSL and no CA bundle), names through Windows' own IDN functions, the threaded
# resolver. No zlib, brotli or zstd (the crawler asks for no compressed transfers), no nghttp2
# (HTTP/1.1 is what the boards are fetched over), no libidn2, libssh2, LDAP or GSS-API.
recipe_curl() {
  _cmake_build "$1" -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF \
    -DHTTP_ONLY=ON -DCURL_ENABLE_SSL=ON -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DUSE_WIN32_IDN=ON -DUSE_LIBIDN2=OFF \
    -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DCURL_USE_LIBSSH2=OFF \
    -DCURL_USE_GSSAPI=OFF -DCURL_DISABLE_LDAP=ON -DENABLE_THREADED_RESOLVER=ON
  # The CMake package says CURL_STATICLIB; the pkg-config file should say it too.
  sed -i 's|^Cflags: \(.*\)$|Cflags: \1 -DCURL_STATICLIB|' "$1/lib/pkgconfig/libcurl.pc"
}

# GoogleTest and GoogleMock.
recipe_googletest() {
  _cmake_build "$1" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

# libpng, which wxWidgets reads the program's icons with (Debian's wxWidgets source carries no
# copy of it), over the MinGW zlib Debian ships.
recipe_libpng1_6() {
  _cmake_build "$1" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DPNG_TOOLS=OFF -DPNG_BUILD_ZLIB=OFF -DSKIP_INSTALL_PROGRAMS=ON
}

# wxWidgets 3.2 for Windows (wxMSW), only the base and core libraries the window is built from:
# frames, panels, sizers, the splitter, the status bar, text and list controls, buttons, check
# boxes, the folder dialog, the clipboard, tooltips, timers, PNG images, the UI action simulator
# the window tests drive it with, and accessibility (MSAA) so a screen reader can read the
# window. Everything else is left out: no HTML, XML/XRC, AUI, STC, rich text, property grid,
# ribbon, media, web view, OpenGL, sockets or wxWebRequest, no JPEG/TIFF/XPM/LZMA, no wxRegEx.
# libpng (from the source package WX_LIBPNG_DSC names) is built into the same prefix first, so
# the configure script and wx-config find it there.
recipe_wxwidgets3_2() {
  local prefix="$1"
  dpkg-source -q -x "$WX_LIBPNG_DSC" ../libpng
  (cd ../libpng && recipe_libpng1_6 "$prefix")
  # Its configure knows no --enable-static: --disable-shared is what makes the libraries static.
  _low ./configure --host="$WINDOWS_TRIPLET" --build="$(dpkg-architecture -qDEB_BUILD_GNU_TYPE)" \
    --prefix="$prefix" --disable-shared \
    CC="$WINDOWS_TRIPLET-gcc-posix" CXX="$WINDOWS_TRIPLET-g++-posix" \
    CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" \
    --with-msw --enable-unicode --disable-monolithic \
    --enable-accessibility --enable-uiactionsim --enable-clipboard --enable-dataobj \
    --enable-display --enable-splitter --enable-dirdlg --enable-tooltips --enable-stdpaths \
    --with-zlib=sys --with-libpng=sys --without-libjpeg --without-libtiff --without-libxpm \
    --without-liblzma --without-expat --without-regex --without-libcurl --without-opengl \
    --without-sdl --disable-html --disable-htmlhelp --disable-xrc --disable-aui \
    --disable-propgrid --disable-ribbon --disable-stc --disable-richtext --disable-mediactrl \
    --disable-webview --disable-webrequest --disable-sockets --disable-url --disable-protocol \
    --disable-fs_inet --disable-debugreport --disable-sound
  _low make -j"$WINDOWS_JOBS"
  make install
}

# --- The whole set --------------------------------------------------------------------------

windows_deps_main() {
  set -euo pipefail
  source "$WINDOWS_REPO/scripts/deps.sh"
  install_packages "${WINDOWS_PACKAGES[@]}" >&2
  windows_add_deb_src
  mkdir -p "$WINDOWS_CACHE"
  # One build at a time per cache: a second one waits, then finds the libraries built.
  exec 9>"$WINDOWS_CACHE/.lock"
  flock 9

  # What a stopped build left behind: no other build runs now, as this one holds the lock. The
  # log of a prefix that is gone goes too (a failed build's log stays until the next run).
  local dir log
  for dir in "$WINDOWS_CACHE"/*/; do
    case "$(basename "$dir")" in sources | work | logs) continue ;; esac
    [ -e "$dir/.complete" ] || rm -rf "$dir"
  done
  for log in "$WINDOWS_CACHE"/logs/*.log; do
    if [ -e "$log" ] && [ ! -d "$WINDOWS_CACHE/$(basename "$log" .log)" ]; then rm -f "$log"; fi
  done
  rm -rf "$WINDOWS_CACHE/work"

  local start=$SECONDS prefixes=() prefix png_ver lib
  # wxWidgets first: it takes longest, and carries its libpng in its own prefix, so the libpng
  # version is part of its key.
  png_ver="$(windows_fetch_source libpng1.6)"
  export WX_LIBPNG_DSC="$WINDOWS_CACHE/sources/libpng1.6_${png_ver#*:}.dsc"
  prefix="$(windows_library wxwidgets3.2 recipe_wxwidgets3_2 "libpng1.6 $png_ver" \
    "$(declare -f recipe_libpng1_6)")"
  prefixes+=("$prefix")
  local wx="$prefix"
  for lib in pcre2 sqlite3 curl googletest; do
    prefix="$(windows_library "$lib" "recipe_$lib")"
    prefixes+=("$prefix")
  done

  _say "ready in $((SECONDS - start)) s"
  local IFS=';'
  printf 'export WINDOWS_DEPS_PREFIX_PATH=%q\n' "${prefixes[*]}"
  printf 'export WINDOWS_WX_CONFIG=%q\n' "$wx/bin/wx-config"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  windows_deps_main "$@"
fi
