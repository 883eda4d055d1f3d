#!/usr/bin/env bash
# Builds the Debian package kobaru_VERSION-REVISION_ARCH.deb in
# build-package/package/: installs what is missing, configures a Release tree
# of its own (without tests and benchmarks) with Debian's hardening flags,
# builds it, lets CPack make the package and checks it as Debian's tools and
# software centres see it (lintian, appstreamcli, desktop-file-validate:
# tests/packaging/check-deb.sh).
#   scripts/package.sh              build the package
#   KOBARU_BUILD_DIR=DIR scripts/package.sh   use another build folder
#   KOBARU_JOBS=N scripts/package.sh          build with N jobs (all cores by default)
# Install the result with: apt-get install ./build-package/package/kobaru_*.deb
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${KOBARU_BUILD_DIR:-$here/build-package}"

# dpkg-shlibdeps (dpkg-dev) and file find the library dependencies; lintian,
# appstream and desktop-file-utils check the package.
"$here/scripts/install-deps.sh"

# The flags Debian builds its own packages with (fortified functions, stack
# protection, read-only relocations bound at start).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DKOBARU_BUILD_TESTS=OFF -DKOBARU_BUILD_BENCH=OFF \
  "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" >/dev/null
cmake --build "$build" -j"${KOBARU_JOBS:-$(nproc)}" --target kobaru
rm -rf "$build/package"
(cd "$build" && cpack -G DEB -B "$build/package" >/dev/null)

deb="$(ls -t "$build"/package/kobaru_*.deb | head -n 1)"
echo "package: $deb"
dpkg-deb --field "$deb" Package Version Architecture Maintainer Depends Recommends
"$here/tests/packaging/check-deb.sh" "$deb"
