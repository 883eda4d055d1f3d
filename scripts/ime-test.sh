#!/usr/bin/env bash
# Types Japanese into the editor through a real input method, as a Japanese
# user does: ibus with the mozc engine on a virtual X display, romaji typed
# with xdotool, space to convert, Return to commit; then saves and compares
# the file's bytes.
#
#   scripts/ime-test.sh KOBARU_EXECUTABLE [SHOTS_FOLDER]
#
# Exits 0 when every case holds, 1 when one fails, and 77 (skipped) when the
# input method cannot be started here; it then says why.
#
# mozc's server ends at once when it runs as root, so a root caller runs the
# session as the unprivileged user "nobody" in a folder of its own.
set -uo pipefail

SKIP=77
exe=${1:?usage: ime-test.sh KOBARU_EXECUTABLE [SHOTS_FOLDER]}
shots=${2:-}

skip() {
  echo "ime-test: SKIPPED: $*" >&2
  exit "$SKIP"
}

if [ "${IME_TEST_INNER:-}" != 1 ]; then
  for tool in Xvfb dbus-launch ibus-daemon ibus xdotool xwd convert cmp; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (scripts/install-deps.sh installs it)"
  done
  [ -x /usr/lib/ibus-mozc/ibus-engine-mozc ] || skip "the mozc engine for ibus is not installed"
  [ -x "$exe" ] || skip "no editor at $exe"
  work=$(mktemp -d /tmp/kobaru-ime-XXXXXX)
  trap 'rm -rf "$work"' EXIT
  cp "$exe" "$work/kobaru"
  [ -f "$(dirname "$exe")/ReadmeK.txt" ] && cp "$(dirname "$exe")/ReadmeK.txt" "$work/"
  if [ "$(id -u)" -eq 0 ]; then
    chown -R 65534:65534 "$work"
    run=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  else
    run=()
  fi
  IME_TEST_INNER=1 HOME="$work" "${run[@]}" bash "$0" "$work/kobaru" "$work/shots"
  rc=$?
  if [ -n "$shots" ] && [ -d "$work/shots" ]; then
    mkdir -p "$shots" && cp "$work/shots/"*.png "$shots/" 2>/dev/null
  fi
  exit $rc
fi

# ---- the session, as the unprivileged user ------------------------------------
work=$HOME
mkdir -p "$work/shots" "$work/config" "$work/files" "$HOME/.config/mozc"
export XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$work/cache
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# mozc starts in direct input unless told otherwise; the file also names the
# engines, and without them ibus lists no mozc at all.
cat >"$HOME/.config/mozc/ibus_config.textproto" <<'END'
engines {
  name : "mozc-jp"
  longname : "Mozc"
  layout : "default"
  layout_variant : ""
  layout_option : ""
  rank : 80
}
active_on_launch: True
END

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  [ -n "${DBUS_SESSION_BUS_PID:-}" ] && kill "$DBUS_SESSION_BUS_PID" 2>/dev/null
  ibus exit >/dev/null 2>&1
}
trap cleanup EXIT

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
xdotool getmouselocation >/dev/null 2>&1 || skip "Xvfb did not start: $(tail -3 "$work/xvfb.log")"

eval "$(dbus-launch --sh-syntax)" || skip "no session D-Bus"
export QT_IM_MODULE=ibus GTK_IM_MODULE=ibus XMODIFIERS=@im=ibus
# Without -d ibus-daemon ends with the shell that started it.
ibus-daemon -drx --cache=refresh >"$work/ibus.log" 2>&1
# The engines are read from their components a while after the daemon starts.
for _ in $(seq 150); do ibus list-engine 2>/dev/null | grep -c mozc-jp >/dev/null && break; sleep 0.2; done
# Prints "Set global engine failed." and still sets it.
for _ in $(seq 50); do
  ibus engine mozc-jp >/dev/null 2>&1
  [ "$(ibus engine 2>/dev/null)" = mozc-jp ] && break
  sleep 0.2
done
[ "$(ibus engine 2>/dev/null)" = mozc-jp ] || skip "ibus did not take the mozc engine ($(ibus engine 2>&1); $(ibus list-engine 2>&1 | grep -c mozc) mozc engines listed; $(tail -3 "$work/ibus.log"))"

editor_pid=
start_editor() {
  KOBARU_CONFIG_DIR=$work/config QT_QPA_PLATFORM=xcb "$work/kobaru" "$1" >"$work/editor.log" 2>&1 &
  editor_pid=$!
  local win=
  for _ in $(seq 100); do
    win=$(xdotool search --pid "$editor_pid" --onlyvisible --name Kobaru 2>/dev/null | head -1)
    [ -n "$win" ] && break
    sleep 0.1
  done
  [ -n "$win" ] || { echo "ime-test: the editor's window did not appear" >&2; cat "$work/editor.log" >&2; return 1; }
  xdotool windowactivate --sync "$win" >/dev/null 2>&1 || xdotool windowfocus --sync "$win"
  sleep 1.5
}
stop_editor() {
  kill "$editor_pid" 2>/dev/null
  wait "$editor_pid" 2>/dev/null
}
keys() { xdotool key --delay 120 "$@"; sleep 0.4; }
romaji() { xdotool type --delay 120 "$1"; sleep 0.4; }
shot() { xwd -root -silent | convert xwd:- "png:$work/shots/$1.png"; }
# The Save command of the File menu (Ctrl+S moves the caret in this editor).
save() { keys alt+f; keys s; sleep 0.8; }

failed=0
check() {
  local name=$1 file=$2 expected=$3
  if cmp -s "$file" "$expected"; then
    echo "ime-test: ok: $name"
  else
    echo "ime-test: FAILED: $name" >&2
    echo "  expected: $(xxd -p "$expected")" >&2
    echo "  saved:    $(xxd -p "$file")" >&2
    failed=1
  fi
}

case_file() { printf "$2" >"$work/files/$1"; echo "$work/files/$1"; }
expect() { printf "$2" >"$work/files/$1.expected"; echo "$work/files/$1.expected"; }

# A commit after a commit on a line that ends with CR LF.
f=$(case_file second-commit 'abc\r\n')
start_editor "$f" || exit 1
keys End
romaji nihongo
keys space
shot text-view-composition
keys Return
romaji tesuto
keys space Return
save
stop_editor
check "two commits at the end of a CR LF line" "$f" "$(expect second-commit 'abc\x93\xfa\x96\x7b\x8c\xea\x83\x65\x83\x58\x83\x67\r\n')"

# A commit over a selection on a CR LF line.
f=$(case_file selection '\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8\r\n')
start_editor "$f" || exit 1
keys Home shift+Right shift+Right
romaji te
keys space Return
save
stop_editor
check "a commit over a selection" "$f" "$(expect selection '\x8e\xe8\x82\xa4\x82\xa6\x82\xa8\r\n')"

# "~" is committed as the wave dash U+301C, which the file holds as 81 60.
f=$(case_file wave-dash 'x\r\n')
start_editor "$f" || exit 1
keys End
romaji '~'
keys Return
save
stop_editor
check "the wave dash" "$f" "$(expect wave-dash 'x\x81\x60\r\n')"

# The Crystal view stores no typing, so it takes no composition either.
f=$(case_file crystal 'abc\r\n')
start_editor "$f" || exit 1
keys ctrl+i End
romaji nihongo
keys space
shot crystal-view-refusing
keys Return
shot crystal-view-after-return
save
stop_editor
check "the Crystal view refuses a commit" "$f" "$(expect crystal 'abc\r\n')"
# Nor does it show one: the line after "abc" stays blank on the screen.
for s in crystal-view-refusing crystal-view-after-return; do
  if [ "$(convert "$work/shots/$s.png" -crop 300x24+45+20 -colorspace gray -format '%[fx:minima]' info:)" = 1 ]; then
    echo "ime-test: ok: the Crystal view shows no input ($s)"
  else
    echo "ime-test: FAILED: the Crystal view shows input that is not stored ($s.png)" >&2
    failed=1
  fi
done

exit $failed
