#!/usr/bin/env bash
# The long soak: every factory preset in turn for 20 s under random automation, MIDI and transport
# changes, each followed by HUSH with ALL NOTES OFF and a wait for silence; well over 30 minutes of
# audio. Prints the length, wall time, peak, hush results and resident memory at start and end,
# then renders every factory sound once more and measures it (tests/bank_sound_test.py).
# Extra arguments go to kestil-soak (e.g. --play-seconds 30 --rounds 2 --seed 7).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
if command -v ccache >/dev/null 2>&1; then
    export CCACHE_BASEDIR="$PWD"
fi
build=${KESTIL_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target kestil-soak kestil-render -j"$(nproc 2>/dev/null || echo 2)"

# The processor reads and may write the MIDI map in the user's music folder: keep that out of $HOME.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME="$home" XDG_CONFIG_HOME="$home/.config" "$build/tools/soak/kestil-soak" --play-seconds 20 "$@"

# Then every factory sound as heard: periodic bursts, sub-sonic energy, bass folding in mono.
HOME="$home" XDG_CONFIG_HOME="$home/.config" /usr/bin/python3 tests/bank_sound_test.py "$build/tools/render/kestil-render"
