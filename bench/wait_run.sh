#!/usr/bin/env bash
# Times what the user waits for: opening a file, changing into the Text or
# Dump view and resizing the window, each until the window is shown and its
# visible part painted, on real kinds of files, beside the Dump view and a
# bare QPlainTextEdit in the same run; ends with the Markdown table kept in
# bench/README.md. Builds nothing: give the build folder (default build).
# Extra arguments go to frame_bench (e.g. --wait-iterations=3 or
# --benchmark_filter='^Wait/.*/Random_').
set -euo pipefail

build=$(cd "${1:-build}" && pwd) || { echo "wait_run.sh: no build folder ${1:-build}" >&2; exit 1; }
shift || true
bench=$build/bench/frame_bench
[ -x "$bench" ] || { echo "wait_run.sh: $bench is missing; build the target frame_bench first" >&2; exit 1; }
filter='^Wait/'
for a in "$@"; do
  case $a in --benchmark_filter=*) filter=${a#--benchmark_filter=} ;; esac
done
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$bench" --wait-only --table "$@" --benchmark_filter="$filter"
