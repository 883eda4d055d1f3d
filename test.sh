#!/usr/bin/env bash
# Installs what is missing, builds everything (tests and benchmarks) and runs
# every test: first the Release build with the fuzz targets, then the whole
# suite again with AddressSanitizer, UndefinedBehaviorSanitizer and
# _GLIBCXX_ASSERTIONS (scripts/sanitize.sh). Arguments go to both ctest runs.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh"
"$here/scripts/fuzz.sh" build
(cd "$here/build" && ctest --output-on-failure -j"$(nproc)" "$@")
"$here/scripts/sanitize.sh" "$@"
