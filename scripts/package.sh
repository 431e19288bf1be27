#!/usr/bin/env bash
# Builds the program and its Debian package, build/brindle-crawler_VERSION_ARCH.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
install_packages "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
scripts/build.sh
(cd build && cpack -G DEB >/dev/null)
ls build/brindle-crawler_*.deb
