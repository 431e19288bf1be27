#!/usr/bin/env bash
# Builds the Debian package, build-package/brindle-crawler_VERSION_ARCH.deb, in a build folder of
# its own that holds only what the package holds: the two programs and their data, without the
# tests and the benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
install_packages "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DBRINDLE_BENCH=OFF >/dev/null
cmake --build build-package
(cd build-package && cpack -G DEB >/dev/null)
ls build-package/brindle-crawler_*.deb
