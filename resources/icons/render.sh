#!/usr/bin/env bash
# Renders the program's icon from tarnwick.svg into the PNG sizes that the window and the
# desktop use. Needs ImageMagick; run it after changing the drawing and commit the PNGs.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 24 32 48 256; do
    convert -background none -density 384 tarnwick.svg -resize "${size}x${size}" \
        "PNG32:tarnwick-${size}.png"
done
