#!/usr/bin/env bash
# Makes the Debian package from a build tree, as scripts/package.sh does,
# into a folder of its own, and checks it (check-deb.sh).
#   tests/packaging/package-test.sh CPACK BUILD_DIR OUT_DIR
set -euo pipefail
cpack="$1" build="$2" out="$3"
here="$(cd "$(dirname "$0")" && pwd)"
for tool in dpkg-shlibdeps lintian appstreamcli desktop-file-validate; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "package-test: $tool is missing (scripts/install-deps.sh installs it)" >&2
    exit 77
  fi
done
rm -rf "$out"
"$cpack" --config "$build/CPackConfig.cmake" -B "$out" >"$out.log" 2>&1 || { cat "$out.log" >&2; exit 1; }
debs=("$out"/kobaru_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "package-test: no single package in $out" >&2; exit 1; }
echo "package: ${debs[0]}"
"$here/check-deb.sh" "${debs[0]}"
