#!/usr/bin/env bash
# Configures and builds the Release tree in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKOBARU_BUILD_TESTS=ON -DKOBARU_BUILD_BENCH=ON "$@" >/dev/null
cmake --build build -j"$(nproc)"
