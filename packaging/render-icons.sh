#!/usr/bin/env bash
# Renders the launcher icon kobaru.svg into the PNG sizes that the package
# installs (icons/kobaru-SIZE.png). Run it after changing the SVG and keep the
# PNGs with the sources, so that building the package needs no SVG renderer.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if ! command -v convert >/dev/null 2>&1 || ! convert -version | grep -q ImageMagick; then
  echo "render-icons: needs ImageMagick's convert (apt-get install imagemagick)" >&2
  exit 1
fi
for size in 16 22 24 32 48 64 128 256; do
  # Rendered large and scaled down, so that the small sizes stay sharp.
  convert -background none -density 384 "$here/kobaru.svg" \
    -resize "${size}x${size}" -strip "PNG32:$here/icons/kobaru-$size.png"
done
