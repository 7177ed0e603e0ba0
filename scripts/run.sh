#!/usr/bin/env bash
# The main job: installs what is missing, builds, installs the plug-ins for this user, renders a
# demo with the headless renderer, and opens the Standalone app when a display is there.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
./scripts/build.sh

artefacts="build/plugin/OrvoKestilPlugin_artefacts/Release"
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/ORVO KESTIL.vst3" "$HOME/.lv2/ORVO KESTIL.lv2"
cp -r "$artefacts/VST3/ORVO KESTIL.vst3" "$HOME/.vst3/"
cp -r "$artefacts/LV2/ORVO KESTIL.lv2" "$HOME/.lv2/"
echo "Installed the VST3 in $HOME/.vst3 and the LV2 in $HOME/.lv2"

mkdir -p out
./build/tools/render/kestil-render --out out/demo.wav --seconds 20 --playing --preset "Still Surface"
echo "Rendered out/demo.wav"

if [ -n "${DISPLAY:-}" ]; then
    "$artefacts/Standalone/ORVO KESTIL" &
    echo "Opened the Standalone app"
fi
