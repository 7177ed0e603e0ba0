#!/usr/bin/env bash
# Configures build-asan/: clang, AddressSanitizer + UndefinedBehaviorSanitizer on everything, and
# the library instrumented for coverage as well, so that the sanitizer suite (scripts/sanitize.sh
# address) and the fuzz targets (scripts/fuzz.sh) share one build of JUCE instead of two.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang++ >/dev/null 2>&1; then
    echo "configure-asan: clang++ is missing (scripts/setup.sh installs it)" >&2
    exit 1
fi
# A tree configured with another compiler cannot be switched in place.
if [ -f build-asan/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' build-asan/CMakeCache.txt; then
    rm -rf build-asan
fi
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTIL_SANITIZE=address -DKESTIL_BUILD_FUZZ=ON \
    -DKESTIL_BUILD_TESTS=ON -DKESTIL_BUILD_PLUGIN=OFF -DKESTIL_BUILD_BENCH=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
