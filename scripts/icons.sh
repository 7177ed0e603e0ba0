#!/usr/bin/env bash
# Draws the app icon's PNG sizes from its scalable picture, resources/icons/com.quendrel.orvokestil.svg
# (the pool's disc and the six lines' colours of the SPACE skin). Run it after changing the picture;
# the PNGs are kept in the repository so that a build needs no drawing tools.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v rsvg-convert >/dev/null || { echo "icons: rsvg-convert is missing (apt-get install librsvg2-bin)" >&2; exit 1; }
svg=resources/icons/com.quendrel.orvokestil.svg
for size in 16 22 24 32 48 64 128 256 512; do
    dir=resources/icons/hicolor/${size}x${size}/apps
    mkdir -p "$dir"
    rsvg-convert -w "$size" -h "$size" "$svg" -o "$dir/com.quendrel.orvokestil.png"
done
echo "icons: drew $(ls resources/icons/hicolor | wc -l) sizes from $svg"
