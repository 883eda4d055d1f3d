#!/usr/bin/env bash
# Builds the Debian package kobaru_VERSION_ARCH.deb in build-package/package/:
# installs what is missing, configures a Release tree of its own (without
# tests and benchmarks), builds it, checks the launcher and lets CPack make
# the package.
#   scripts/package.sh              build the package
#   KOBARU_BUILD_DIR=DIR scripts/package.sh   use another build folder
# Install the result with: apt-get install ./build-package/package/kobaru_*.deb
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${KOBARU_BUILD_DIR:-$here/build-package}"

# Packaging needs more: dpkg-shlibdeps (dpkg-dev) and file find the library
# dependencies, desktop-file-validate checks the launcher.
"$here/scripts/install-deps.sh" dpkg-dev file desktop-file-utils

desktop-file-validate "$here/packaging/kobaru.desktop"

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DKOBARU_BUILD_TESTS=OFF -DKOBARU_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target kobaru
(cd "$build" && cpack -G DEB -B "$build/package" >/dev/null)

deb="$(ls -t "$build"/package/kobaru_*.deb | head -n 1)"
echo "package: $deb"
dpkg-deb --field "$deb" Package Version Architecture Depends
