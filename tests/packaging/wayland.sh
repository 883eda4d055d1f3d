#!/usr/bin/env bash
# The installed program in a Wayland session, inside a root where the
# package is installed (scripts/testroot.sh make, then install): weston runs
# as a window of Xvfb (its X11 backend gives it a keyboard, which xdotool
# types on), and the program is started with only WAYLAND_DISPLAY set, so
# whatever it shows it shows through Wayland. It shows a Shift-JIS file,
# copies it to the clipboard, a second copy of the program pastes it, and
# the open dialog comes up; Japanese is typed through ibus with mozc and
# saved; then the start without Qt's Wayland plugin, and with it again.
#   tests/packaging/wayland.sh ROOT OUT
# The screens are kept as OUT/*.png; exits 1 when a step does not show what
# it should. Runs as root on the host; the test tools (weston, Xvfb, xdotool,
# xwd, ibus with mozc) are put into the root.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
root="$1" out="$2"
mkdir -p "$out"
"$here/scripts/install-deps.sh" imagemagick
check=wayland
. "$here/tests/packaging/root-steps.sh"

inside /bin/sh -c 'DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends weston xvfb xauth xdotool x11-apps ibus ibus-mozc dbus-x11 >/dev/null'

# The session's script and what it leaves, where "nobody" may write too.
base=/var/tmp/kobaru-wayland
rm -rf "$root$base"
mkdir -p "$root$base"
chmod 1777 "$root$base"
cat >"$root$base/session.sh" <<'EOF'
#!/bin/bash
set -u
out=/var/tmp/kobaru-wayland/out
what="$1"
mkdir -p -m 1777 "$out"
export XDG_RUNTIME_DIR=/tmp/xdg
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
export DISPLAY=:8
Xvfb :8 -screen 0 1100x820x24 -nolisten tcp >/dev/null 2>&1 &
pids=($!)
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
weston --backend=x11-backend.so --socket=wayland-1 --width=1024 --height=768 --idle-time=0 >"$out/weston-$what.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/wayland-1" ] && break; sleep 0.1; done
# Named only in _NET_WM_NAME, which xdotool's search does not read.
top_level() { xwininfo -root -tree | grep -F "\"$1" | awk '{print $1}'; }
compositor=
for _ in $(seq 100); do
  compositor="$(top_level 'Weston Compositor' | head -n 1)"
  [ -n "$compositor" ] && break
  sleep 0.1
done
xdotool windowfocus --sync "$compositor"
sleep 1
shot() { xwd -id "$compositor" -silent >"$out/$1.xwd"; }
keys() { xdotool key --delay 150 "$@"; sleep 0.8; }
# The program as a Wayland session starts it: the session's variables, and
# for the run without the plugin an X display beside it, as XWayland offers.
start() {
  local log="$1"
  shift
  env -u DISPLAY WAYLAND_DISPLAY=wayland-1 XDG_SESSION_TYPE=wayland "$@" 2>"$out/$log.stderr" &
  pids+=($!)
  sleep 3
}
x_windows() { top_level Kobaru; }

case "$what" in
  session)
    printf '\x93\xfa\x96\x7b\x8c\xea ABC\r\n' >/root/sjis.txt
    start first kobaru /root/sjis.txt
    shot 1-file
    keys ctrl+a ctrl+c
    start second kobaru
    keys ctrl+v
    shot 2-pasted-in-second-copy
    keys alt+f o
    sleep 1
    shot 3-open-dialog
    keys Escape
    echo "windows of the program on the X display: $(x_windows | wc -l)"
    for f in first second; do
      echo "standard error of the $f copy:"
      sed 's/^/  /' "$out/$f.stderr"
    done
    ;;
  ime)
    # mozc's server ends at once as root: this part runs as "nobody", with
    # a home of its own.
    export HOME=/tmp/ime-home XDG_CONFIG_HOME=/tmp/ime-home/.config
    mkdir -p "$XDG_CONFIG_HOME/mozc"
    printf 'engines {\n  name : "mozc-jp"\n  longname : "Mozc"\n  layout : "default"\n  layout_variant : ""\n  layout_option : ""\n  rank : 80\n}\nactive_on_launch: True\n' \
      >"$XDG_CONFIG_HOME/mozc/ibus_config.textproto"
    eval "$(dbus-launch --sh-syntax)"
    pids+=("$DBUS_SESSION_BUS_PID")
    ibus-daemon -drx --cache=refresh >"$out/ibus.log" 2>&1
    for _ in $(seq 150); do ibus list-engine 2>/dev/null | grep -q mozc-jp && break; sleep 0.2; done
    for _ in $(seq 50); do
      ibus engine mozc-jp >/dev/null 2>&1
      [ "$(ibus engine 2>/dev/null)" = mozc-jp ] && break
      sleep 0.2
    done
    echo "ibus engine: $(ibus engine 2>&1)"
    printf 'abc\r\n' >"$HOME/ime.txt"
    # Qt's ibus client finds the daemon's address file by the display's
    # name (the Wayland one here), the daemon wrote it under the X one.
    start ime env QT_IM_MODULE=ibus IBUS_ADDRESS_FILE="$(ls "$XDG_CONFIG_HOME"/ibus/bus/* | head -n 1)" \
      kobaru "$HOME/ime.txt"
    sleep 2
    keys End
    xdotool type --delay 150 nihongo
    sleep 0.5
    keys space
    shot 4-input-method-composing
    keys Return
    keys alt+f s
    sleep 1
    echo "the file after typing nihongo, space, Return and saving:$(od -An -tx1 "$HOME/ime.txt" | tr -s ' ' | sed 's/ *$//')"
    echo "(abc 日本語 CR LF in Shift-JIS is: 61 62 63 93 fa 96 7b 8c ea 0d 0a)"
    echo "standard error:"
    sed 's/^/  /' "$out/ime.stderr"
    ibus exit >/dev/null 2>&1
    ;;
  with-x)
    # XWayland's place: the program may fall back to X.
    env WAYLAND_DISPLAY=wayland-1 XDG_SESSION_TYPE=wayland kobaru 2>"$out/$what.stderr" &
    pids+=($!)
    sleep 3
    echo "windows of the program on the X display: $(x_windows | wc -l)"
    echo "standard error:"
    sed 's/^/  /' "$out/$what.stderr"
    ;;
esac
kill "${pids[@]}" 2>/dev/null
wait 2>/dev/null
EOF
chmod 755 "$root$base/session.sh"

echo "== a Wayland session, qt6-wayland installed ($(inside dpkg-query -W -f='${Version}' qt6-wayland))"
step "windows of the program on the X display: 0" inside "$base/session.sh" session
echo "== Japanese through ibus and mozc in the Wayland session"
step "the file after typing nihongo, space, Return and saving: 61 62 63 93 fa 96 7b 8c ea 0d 0a" \
  inside setpriv --reuid=65534 --regid=65534 --clear-groups "$base/session.sh" ime
echo "== with an X display beside it (as XWayland), qt6-wayland installed"
step "windows of the program on the X display: 0" inside "$base/session.sh" with-x
echo "== the same without qt6-wayland"
inside /bin/sh -c 'DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq qt6-wayland >/dev/null'
step '  qt.qpa.plugin: Could not find the Qt platform plugin "wayland" in ""' inside "$base/session.sh" with-x
echo "== without qt6-wayland and without an X display"
step "exit status 1" \
  inside /bin/sh -c 'env -u DISPLAY WAYLAND_DISPLAY=wayland-0 XDG_SESSION_TYPE=wayland XDG_RUNTIME_DIR=/tmp kobaru; echo "exit status $?"'
inside /bin/sh -c 'DEBIAN_FRONTEND=noninteractive apt-get install -y -qq qt6-wayland >/dev/null'

for f in "$root$base"/out/*.xwd; do
  convert "xwd:$f" "$out/$(basename "$f" .xwd).png"
done
echo "screens: $out"
exit "$failed"
