#!/usr/bin/env bash
# Configures the Release tree in build/, with the tests and benchmarks, and
# builds it: every target, or only the targets named.
#   scripts/build.sh           everything (./test.sh)
#   scripts/build.sh kobaru    the program alone (./kobaru.sh): a later
#                              scripts/build.sh builds the rest in the same
#                              tree and compiles nothing twice
set -euo pipefail
cd "$(dirname "$0")/.."
targets=()
for t in "$@"; do
  targets+=(--target "$t")
done
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKOBARU_BUILD_TESTS=ON -DKOBARU_BUILD_BENCH=ON >/dev/null
cmake --build build -j"$(nproc)" "${targets[@]}"
