#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Kobaru need,
# and only those that are missing. Works as root and as a user with sudo.
# Further package names on the command line are installed as well (the
# packaging and screenshot scripts name the tools only they need).
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-translations-l10n
  fonts-ipafont-gothic fonts-dejavu-core
  googletest libgtest-dev libbenchmark-dev
  xvfb xauth poppler-utils xxd time paps enscript
  clang libclang-rt-14-dev
  ibus ibus-mozc dbus-x11 xdotool x11-apps imagemagick
  dpkg-dev file lintian appstream desktop-file-utils
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "install-deps: these packages are missing and there is neither root nor sudo: ${missing[*]}" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}" >&2
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
