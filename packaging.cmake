# The Debian package, built by scripts/package.sh in a build folder of its own:
# build-package/brindle-crawler_VERSION_ARCH.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brindle-crawler)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Brindle team")
set(CPACK_PACKAGE_CONTACT "The Brindle team <brindle@example.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Brindle team <brindle@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "download image-board threads into a folder free of duplicates")
set(CPACK_PACKAGE_DESCRIPTION
    "Brindle Image Crawler downloads every image of an image-board thread, or of
every thread on a board's catalog, into a folder, skips what is already there
and keeps the folder free of duplicate files, comparing them byte for byte
before anything is moved to the trash.")
# The section of the desktop entry's category (Network): "net". The program has no public home
# page, so the package names none.
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
include(CPack)
