#!/usr/bin/env bash
# Every test: installs what is missing, builds, and runs the whole suite through ctest.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
./scripts/build.sh
cd build
ctest --output-on-failure --timeout 1200 -j1
