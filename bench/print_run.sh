#!/usr/bin/env bash
# Whole-process printing of 1 MB texts: kobaru --print-pdf against paps (the
# same text in UTF-8, PostScript out) and enscript (the ASCII text), best of
# three wall-clock runs each, then the print_bench program when it is built.
# Builds nothing: give the build folder (default /work/main/build). Goals are
# reported, never enforced; the exit status only says whether the
# measurements could be made.
set -euo pipefail

build=$(cd "${1:-/work/main/build}" && pwd) || { echo "print_run.sh: no build folder ${1:-/work/main/build}" >&2; exit 1; }
kobaru=$build/src/kobaru
fail() { echo "print_run.sh: $*" >&2; exit 1; }
[ -x "$kobaru" ] || fail "$kobaru is missing; build the target kobaru first"
for tool in paps enscript iconv pdfinfo; do
  command -v "$tool" >/dev/null || fail "$tool is missing (Debian packages paps, enscript, poppler-utils)"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export KOBARU_CONFIG_DIR=$work/config QT_QPA_PLATFORM=offscreen

# 1 MB each: 40 double-byte characters (80 columns) or 80 letters per line.
awk 'BEGIN {
  srand(1); n = split("あ い う え お か き く け こ さ し す せ そ た ち つ て と な に ぬ ね の は ひ ふ へ ほ 漢 字 仮 名 交 文 章 印 刷 試 験 日 本 語 東 京", c, " ")
  while (bytes < 1048576) { line = ""; for (i = 0; i < 40; i++) line = line c[int(rand() * n) + 1]; print line; bytes += 82 } }' >ja.utf8.txt
iconv -f UTF-8 -t CP932 ja.utf8.txt | sed 's/$/\r/' >ja.sjis.txt
awk 'BEGIN {
  srand(2); s = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789      "
  while (bytes < 1048576) { line = ""; for (i = 0; i < 80; i++) line = line substr(s, int(rand() * length(s)) + 1, 1); print line; bytes += 82 } }' >ascii.txt
sed 's/$/\r/' ascii.txt >ascii.crlf.txt

best_of_three() {
  local best="" t
  for _ in 1 2 3; do
    t=$({ TIMEFORMAT=%3R; time "$@" >/dev/null 2>"$work/stderr"; } 2>&1) || fail "$* failed: $(cat "$work/stderr")"
    best=$(awk -v a="$t" -v b="$best" 'BEGIN { print ((b == "" || a + 0 < b + 0) ? a : b) }')
  done
  echo "$best"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

k_ja=$(best_of_three "$kobaru" --print-pdf ja.pdf ja.sjis.txt)
p_ja=$(best_of_three sh -c "paps ja.utf8.txt >ja.ps")
k_as=$(best_of_three "$kobaru" --print-pdf ascii.pdf ascii.crlf.txt)
p_as=$(best_of_three sh -c "paps ascii.txt >ascii.ps")
e_as=$(best_of_three enscript -q -o ascii-e.ps ascii.txt)
pages_ja=$(pdfinfo ja.pdf | awk '/^Pages:/ { print $2 }')
pages_as=$(pdfinfo ascii.pdf | awk '/^Pages:/ { print $2 }')

echo "1 MB Japanese (Shift-JIS for kobaru, UTF-8 for paps), $pages_ja PDF pages:"
echo "  kobaru --print-pdf ${k_ja}s   paps ${p_ja}s   kobaru/paps $(ratio "$k_ja" "$p_ja")   (goal <= 1)"
echo "1 MB ASCII, $pages_as PDF pages:"
echo "  kobaru --print-pdf ${k_as}s   paps ${p_as}s   enscript ${e_as}s"
echo "  kobaru/paps $(ratio "$k_as" "$p_as")   (goal <= 1)   kobaru/enscript $(ratio "$k_as" "$e_as")"

if [ -x "$build/bench/print_bench" ]; then
  "$build/bench/print_bench" --benchmark_counters_tabular=true
fi
