#!/usr/bin/env bash
# A clean Debian 12 root (debootstrap --variant=minbase) in which the package
# is installed and the program started as a new user would: the test bed for
# installing, starting without a display, and asking for help. Needs root.
#   scripts/testroot.sh make DIR          make the root in DIR (a minute or so)
#   scripts/testroot.sh run DIR CMD...    run CMD as root inside DIR, with /proc,
#                                         /sys and /dev mounted for it
#   scripts/testroot.sh install DIR DEB   install the package with the README's
#                                         root command (apt-get install ./FILE)
# Inside, the environment is a login's (HOME=/root, LANG=C.UTF-8), not this
# shell's, so that no DISPLAY or Qt setting of the host leaks in.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
mirror="${KOBARU_MIRROR:-http://deb.debian.org/debian}"

usage() {
  sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

[ "$(id -u)" -eq 0 ] || { echo "testroot: needs root (chroot, mount)" >&2; exit 1; }
[ $# -ge 2 ] || usage
command="$1" root="$2"
shift 2

# Mounts what programs inside expect and takes it away again, whatever
# happens; a second run inside the same root finds nothing left over.
mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount -l "${mounted[i]}" 2>/dev/null || true
  done
  mounted=()
}
run_inside() {
  trap cleanup EXIT
  mount -t proc proc "$root/proc" && mounted+=("$root/proc")
  mount -t sysfs sysfs "$root/sys" && mounted+=("$root/sys")
  mount --bind /dev "$root/dev" && mounted+=("$root/dev")
  mount -t devpts devpts "$root/dev/pts" -o newinstance,ptmxmode=0666 && mounted+=("$root/dev/pts")
  mount -t tmpfs tmpfs "$root/tmp" && mounted+=("$root/tmp")
  # Name resolution for apt.
  cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
  local status=0
  chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@" || status=$?
  cleanup
  trap - EXIT
  return "$status"
}

case "$command" in
  make)
    [ $# -eq 0 ] || usage
    "$here/scripts/install-deps.sh" debootstrap
    if [ -e "$root" ] && [ -n "$(ls -A "$root" 2>/dev/null)" ]; then
      echo "testroot: $root is not empty" >&2
      exit 1
    fi
    mkdir -p "$root"
    debootstrap --variant=minbase bookworm "$root" "$mirror"
    # A root made for a test has no policy-rc.d, and no daemon should start
    # in it: a package's service would otherwise run on the host's kernel.
    printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
    chmod 755 "$root/usr/sbin/policy-rc.d"
    run_inside apt-get update -qq
    ;;
  run)
    [ $# -ge 1 ] || usage
    run_inside "$@"
    ;;
  install)
    [ $# -eq 1 ] || usage
    deb="$1"
    cp "$deb" "$root/root/"
    run_inside /bin/sh -c "cd /root && DEBIAN_FRONTEND=noninteractive apt-get install -y ./$(basename "$deb")"
    ;;
  *)
    usage
    ;;
esac
