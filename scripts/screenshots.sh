#!/usr/bin/env bash
# Makes the README's pictures again: POOL, LINE and SPACE in both skins, with a factory sound that
# has been playing for three seconds. Needs a build (scripts/build.sh) and xvfb-run (scripts/setup.sh).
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
echo "docs/images: $(ls docs/images | tr '\n' ' ')"
