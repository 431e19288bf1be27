# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (the posix thread model, whose
# std::thread and std::mutex work; the win32 model has neither in GCC 12).
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DCMAKE_PREFIX_PATH="<prefix>;<prefix>..."
#
# Each prefix in CMAKE_PREFIX_PATH (the libraries that scripts/windows-deps.sh builds) is also
# a root for find_package and find_library, so nothing of the build machine's own libraries
# can be picked up by mistake.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)
set(CMAKE_AR ${MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static archives only: the MinGW sysroot also holds import libraries of DLLs (libz.dll.a), and
# a program that picked one would not start without that DLL beside it. The system's own import
# libraries (libws2_32.a, libbcrypt.a...) end in .a as well, so they are still found.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# pkg-config looks at the cross prefixes only, never at the build machine's .pc files.
set(ENV{PKG_CONFIG_LIBDIR} "")
foreach(prefix IN LISTS CMAKE_PREFIX_PATH)
  string(APPEND ENV{PKG_CONFIG_LIBDIR} "${prefix}/lib/pkgconfig:")
endforeach()
string(APPEND ENV{PKG_CONFIG_LIBDIR} "/usr/${MINGW_TRIPLET}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(PKG_CONFIG_EXECUTABLE ${MINGW_TRIPLET}-pkg-config CACHE FILEPATH "")

# Programs run through Wine where a build runs what it built (try_run, gtest_discover_tests).
# Debian's `wine` runs a 64-bit program with wine64, which it keeps out of PATH.
find_program(BRINDLE_WINE NAMES wine wine64 PATHS /usr/lib/wine)
if(BRINDLE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${BRINDLE_WINE})
endif()
