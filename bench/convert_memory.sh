#!/usr/bin/env bash
# Peak resident memory of every converter mode on 256 MiB of input, and of
# --import dump on one line of a gigabyte. Give the build folder (default
# /work/main/build) and, to set the figures side by side and compare the
# outputs byte for byte, a second kobaru executable (an older build).
# Figures are reported, never enforced.
set -euo pipefail

build=$(cd "${1:-/work/main/build}" && pwd) || { echo "convert_memory.sh: no build folder" >&2; exit 1; }
kobaru=$build/src/kobaru
other=${2:-}
gnutime=/usr/bin/time
[ -x "$kobaru" ] || { echo "convert_memory.sh: $kobaru is missing" >&2; exit 1; }
[ -x "$gnutime" ] || { echo "convert_memory.sh: $gnutime is missing (Debian package time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mib=$((1024 * 1024))

# Random bytes: binary runs, lead bytes and characters everywhere, the
# hardest case for the Text view.
head -c $((256 * mib)) /dev/urandom >"$work/data.bin"
# A notation text and a dump of about 256 MiB, the dump cut at a line.
head -c $((184 * mib)) "$work/data.bin" | "$kobaru" --export text >"$work/text.txt"
# (the export stops with a failed write when head has what it needs)
set +o pipefail
head -c $((64 * mib)) "$work/data.bin" | "$kobaru" --export dump | head -c $((256 * mib / 78 * 78)) >"$work/dump.txt"
set -o pipefail

# Prints "peak-MiB seconds" of CMD... <IN >OUT; IN "-" reads through a pipe.
measure() {
  local exe=$1 in=$2 out=$3
  shift 3
  if [ "$in" = - ]; then
    "$gnutime" -f '%M %e' -o "$work/rss" sh -c 'f=$1 e=$2; shift 2; cat "$f" | "$e" "$@"' _ "$work/pipe.in" "$exe" "$@" >"$out" 2>"$work/err" || true
  else
    "$gnutime" -f '%M %e' -o "$work/rss" "$exe" "$@" <"$in" >"$out" 2>"$work/err" || true
  fi
  awk '{ printf "%8.1f %7.2f", $1 / 1024, $2 }' <(tail -n 1 "$work/rss")
}

row() {
  local name=$1 size=$2 in=$3
  shift 3
  local now before="" same=""
  now=$(measure "$kobaru" "$in" "$work/now.out" "$@")
  if [ -n "$other" ]; then
    before=$(measure "$other" "$in" "$work/before.out" "$@")
    same=$(cmp -s "$work/now.out" "$work/before.out" && echo same || echo DIFFERENT)
  fi
  printf '%-44s %8s  %s  %s  %s\n' "$name" "$size" "$now" "$before" "$same"
}

size_of() { awk -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.0f", b / 1048576 }'; }

echo "peak MiB and seconds (this build${other:+, then $other, and whether the outputs are the same})"
printf '%-44s %8s  %16s  %16s\n' "mode" "in MiB" "now" "${other:+before}"
for mode in text crystal dump binary; do
  row "--export $mode FILE" "$(size_of "$work/data.bin")" /dev/null --export "$mode" "$work/data.bin"
done
ln -f "$work/data.bin" "$work/pipe.in"
row "--export text from a pipe" "$(size_of "$work/data.bin")" - --export text
ln -f "$work/text.txt" "$work/pipe.in"
row "--import text FILE" "$(size_of "$work/text.txt")" /dev/null --import text "$work/text.txt"
row "--import text from a pipe" "$(size_of "$work/text.txt")" - --import text
row "--import dump FILE" "$(size_of "$work/dump.txt")" /dev/null --import dump "$work/dump.txt"
# One line whose hexadecimal columns hold a gigabyte, then an ordinary line.
rm -f "$work/pipe.in"
{
  printf '0  '
  set +o pipefail
  yes '4A' | tr '\n' ' ' | head -c $((1024 * mib))
  set -o pipefail
  printf ' x\r\n00000000  41 42  AB\r\n'
} >"$work/pipe.in"
row "--import dump, a line of 1 GiB, from a pipe" "$(size_of "$work/pipe.in")" - --import dump
