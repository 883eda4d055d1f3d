#!/usr/bin/env bash
# Installs what is missing, builds Kobaru in Release and starts it with the
# given arguments: ./kobaru.sh FILE, ./kobaru.sh --export dump FILE, ...
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/install-deps.sh" >&2
"$here/scripts/build.sh" >&2
exec "$here/build/src/kobaru" "$@"
