#!/usr/bin/env bash
# The first minutes of a new user, inside a root where the package is
# installed (scripts/testroot.sh make, then install): the program started
# without a display, then under Xvfb asking for help (F1) with xdg-utils,
# without it, and with the guide gone. Each step prints what the user
# would see: the exit status, the program's standard error, the windows
# that opened; the screens are kept as OUT/*.png. Exits 1 when one of them
# is not what the user should see.
#   tests/packaging/first-use.sh ROOT OUT
# Runs as root on the host; the test tools (Xvfb, xdotool, xwd) are put into
# the root, the picture conversion (ImageMagick) runs on the host.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
root="$1" out="$2"
mkdir -p "$out"
"$here/scripts/install-deps.sh" imagemagick
check=first-use
. "$here/tests/packaging/root-steps.sh"

inside /bin/sh -c 'DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends xvfb xauth xdotool x11-apps >/dev/null'

# One start under Xvfb: F1 in the editor's window, then the top-level
# windows by name, standard error, and the screen.
cat >"$root/root/f1.sh" <<'EOF'
#!/bin/bash
set -u
name="$1"
export DISPLAY=:7
Xvfb :7 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
kobaru 2>/root/out/$name.stderr &
kobaru=$!
main="$(xdotool search --sync --onlyvisible --name '^Kobaru' | head -n 1)"
sleep 1
xdotool windowfocus --sync "$main" key F1
sleep 5
# Every window by itself: without a window manager, a picture of the whole
# screen shows a dialog box black.
echo "windows:"
i=0
for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do
  echo "  $(xdotool getwindowname "$w")"
  xwd -id "$w" -silent >/root/out/$name-$i.xwd
  i=$((i + 1))
done
echo "standard error:"
sed 's/^/  /' /root/out/$name.stderr
kill "$kobaru" "$xvfb"
wait 2>/dev/null
EOF
chmod +x "$root/root/f1.sh"
rm -rf "$root/root/out"
mkdir -p "$root/root/out"

echo "== kobaru without a display"
step "exit status 1" inside /bin/sh -c 'kobaru; echo "exit status $?"'

echo "== F1 with xdg-utils installed ($(inside dpkg-query -W -f='${Package} ${Version}' xdg-utils))"
echo "xdg-mime query default text/plain: $(inside xdg-mime query default text/plain)"
step "  Kobaru - 使い方" inside /root/f1.sh with-xdg-utils

echo "== F1 without xdg-utils"
inside /bin/sh -c 'DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq xdg-utils >/dev/null; command -v xdg-open || echo "no xdg-open"'
step "  Kobaru - 使い方" inside /root/f1.sh without-xdg-utils

echo "== F1 with the guide gone"
inside mv /usr/share/kobaru/ReadmeK.txt /root/ReadmeK.txt.away
step "  Kobaru" inside /root/f1.sh without-guide
inside mv /root/ReadmeK.txt.away /usr/share/kobaru/ReadmeK.txt
inside /bin/sh -c 'DEBIAN_FRONTEND=noninteractive apt-get install -y -qq xdg-utils >/dev/null'

for f in "$root"/root/out/*.xwd; do
  convert "xwd:$f" "$out/$(basename "$f" .xwd).png"
done
cp "$root"/root/out/*.stderr "$out/"
echo "screens: $out"
exit "$failed"
