#!/usr/bin/env bash
# Makes the pictures of the README and of docs/GUIDE.md again: POOL, LINE and SPACE in both skins,
# FIELD and MOVE, the panels and the thanks page, with a factory sound that has been playing for three
# seconds. Needs a build (scripts/build.sh) and xvfb-run (scripts/setup.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

snapshot=build/tools/snapshot/kestil-snapshot
if [[ ! -x "$snapshot" ]]; then
    cmake --build build -j2 --target kestil-snapshot
fi
mkdir -p docs/images

shoot() {
    local file=$1
    shift
    xvfb-run -a -s "-screen 0 1920x1200x24" "$snapshot" --out "docs/images/$file" --preset Dropout --play 3 "$@"
}

for skin in SPACE ORVO; do
    lower=$(echo "$skin" | tr '[:upper:]' '[:lower:]')
    shoot "pool-$lower.png" --page POOL --skin "$skin"
    shoot "line-$lower.png" --page LINE --line C --skin "$skin"
    shoot "space-$lower.png" --page SPACE --skin "$skin"
done
shoot field-orvo.png --page FIELD --skin ORVO --preset "The Field Answers"
shoot move-space.png --page MOVE --skin SPACE
shoot random-space.png --page POOL --skin SPACE --open random
shoot reset-orvo.png --page SPACE --skin ORVO --open reset
shoot history-space.png --page LINE --line A --skin SPACE --change root=110 --change a_cutoff=2000 \
    --change space_mix=0.5 --change echo_feedback=0.6 --undo 1 --open history
shoot thanks-orvo.png --skin ORVO --open thanks
echo "docs/images: $(ls docs/images | tr '\n' ' ')"
