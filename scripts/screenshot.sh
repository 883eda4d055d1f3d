#!/usr/bin/env bash
# Makes docs/screenshot.png: the editor window under Xvfb showing a small
# Shift-JIS file in Dump mode (kobaru /D FILE).
#   scripts/screenshot.sh                     build in build/ and shoot
#   KOBARU_BUILD_DIR=DIR scripts/screenshot.sh   use another build folder
# The settings go to a temporary folder, so no settings file is left behind.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${KOBARU_BUILD_DIR:-$here/build}"
out="$here/docs/screenshot.png"

# The screenshot needs more: xwd (x11-apps) and ImageMagick's convert.
"$here/scripts/install-deps.sh" x11-apps imagemagick

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target kobaru >/dev/null
kobaru="$build/src/kobaru"

work="$(mktemp -d)"
xvfb_pid=""
kobaru_pid=""
cleanup() {
  [ -n "$kobaru_pid" ] && kill "$kobaru_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The sample: Japanese text in Shift-JIS with CR LF line ends, a tab and a
# few bytes that are not text, so that every column of the dump has work.
sample="sjis-sample.txt"
printf 'Kobaru  Version 4.0\r\nシフトJISのテキストとバイナリを、\r\n同じ画面で読み書きします。\r\n全角：ＡＢＣ　半角：ｱｲｳ\r\n' \
  | iconv -f UTF-8 -t CP932 >"$work/$sample"
printf 'tab\there ~tilde~\r\n' >>"$work/$sample"
printf '\x00\x01\x02\x7f\x80\xff binary\r\n' >>"$work/$sample"
printf '日本語の行の終わり。\r\n' | iconv -f UTF-8 -t CP932 >>"$work/$sample"
mkdir "$work/config"

# A free display number: the first without a lock file.
display=99
while [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do
  [ -e "/tmp/.X11-unix/X$display" ] && break
  sleep 0.1
done

# Started in the sample's folder with its plain name, so that the caption
# shows "Kobaru  Version 4.0 - sjis-sample.txt".
(cd "$work" && DISPLAY=":$display" KOBARU_CONFIG_DIR="$work/config" QT_QPA_PLATFORM=xcb \
  exec "$kobaru" /D "$sample") >/dev/null 2>&1 &
kobaru_pid=$!

title="Kobaru  Version 4.0 - $sample"
shot="$work/window.xwd"
for _ in $(seq 100); do
  if DISPLAY=":$display" xwd -silent -name "$title" -out "$shot" 2>/dev/null; then
    break
  fi
  sleep 0.1
done
[ -s "$shot" ] || { echo "screenshot: the window did not appear" >&2; exit 1; }
# Once mapped, give the window a moment to paint its text; then shoot again.
sleep 2
DISPLAY=":$display" xwd -silent -name "$title" -out "$shot"

mkdir -p "$here/docs"
convert "xwd:$shot" -strip "png:$out"
echo "screenshot: $out"
