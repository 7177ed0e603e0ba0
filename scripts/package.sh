#!/usr/bin/env bash
# Makes the Debian package: build/orvo-kestil_VERSION_ARCH.deb (VST3 in /usr/lib/vst3, LV2 in
# /usr/lib/lv2, the Standalone as /usr/bin/orvo-kestil, kestil-render, desktop entry, icons, AppStream
# data, manual pages, the guide). Installs what is missing, builds the Release plug-ins and programs in
# build/ (only those), then lets CPack put them together. Install the result with
#   sudo apt install ./build/orvo-kestil_VERSION_ARCH.deb
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
if command -v ccache >/dev/null 2>&1; then
    export CCACHE_BASEDIR="$PWD"
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs" --target kestil-package-targets
rm -rf build/package
cpack --config build/CPackConfig.cmake -B build/package
deb=$(ls build/package/*.deb)
mv "$deb" build/
echo "package: build/$(basename "$deb") ($(du -h "build/$(basename "$deb")" | cut -f1))"
