#!/usr/bin/env bash
# Installs what is missing, builds everything (tests and benchmarks) and runs
# every test.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh"
"$here/scripts/fuzz.sh" build
cd "$here/build"
ctest --output-on-failure -j"$(nproc)" "$@"
