#!/usr/bin/env bash
# Installs what is missing, builds the program in Release (only the program:
# the tests and benchmarks wait for ./test.sh) and starts it with the given
# arguments: ./kobaru.sh FILE, ./kobaru.sh --export dump FILE, ...
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/install-deps.sh" >&2
"$here/scripts/build.sh" kobaru >&2
exec "$here/build/src/kobaru" "$@"
