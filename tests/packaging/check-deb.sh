#!/usr/bin/env bash
# Checks a built Debian package of Kobaru as Debian's tools and software
# centres see it: lintian finds no error and no warning, the files a package
# needs are in it (the copyright file, the changelog, the manual page, the
# AppStream metadata where software centres look), the compressed files carry
# no time stamp, and the launcher and the AppStream metadata that the package
# holds pass their validators.
#   tests/packaging/check-deb.sh PACKAGE.deb
set -euo pipefail
deb="$1"
for tool in lintian appstreamcli desktop-file-validate dpkg-deb; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "check-deb: $tool is missing (scripts/install-deps.sh installs it)" >&2
    exit 77
  fi
done

unpacked="$(mktemp -d)"
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"

failed=0
fail() {
  echo "check-deb: $*" >&2
  failed=1
}

for f in usr/bin/kobaru usr/share/kobaru/ReadmeK.txt usr/share/applications/kobaru.desktop \
         usr/share/man/man1/kobaru.1.gz usr/share/doc/kobaru/copyright \
         usr/share/doc/kobaru/changelog.Debian.gz usr/share/metainfo/org.example.kobaru.metainfo.xml; do
  [ -f "$unpacked/$f" ] || fail "$f is not in the package"
done

# gzip -n leaves the header's time at zero (bytes 4 to 7).
for f in usr/share/man/man1/kobaru.1.gz usr/share/doc/kobaru/changelog.Debian.gz; do
  [ -f "$unpacked/$f" ] || continue
  stamp="$(od -An -tx1 -j4 -N4 "$unpacked/$f" | tr -d ' \n')"
  [ "$stamp" = 00000000 ] || fail "$f holds the time stamp $stamp"
done

metainfo="$unpacked/usr/share/metainfo/org.example.kobaru.metainfo.xml"
if [ -f "$metainfo" ]; then
  echo "== appstreamcli validate"
  appstreamcli validate --pedantic --no-net "$metainfo" || fail "appstreamcli validate"
fi
launcher="$unpacked/usr/share/applications/kobaru.desktop"
if [ -f "$launcher" ]; then
  echo "== desktop-file-validate"
  desktop-file-validate "$launcher" || fail "desktop-file-validate"
fi
echo "== lintian"
# Root is warned that lintian need not run as root; that line is no finding.
status=0
findings="$(lintian --fail-on error,warning --pedantic --display-info "$deb" 2>&1)" || status=$?
grep -v '^running with root privileges is not recommended!$' <<<"$findings" || true
[ "$status" -eq 0 ] || fail "lintian found errors or warnings (exit code $status)"

exit "$failed"
