#!/usr/bin/env bash
# The renderer's realtime factor for the default sound and for the stress sound.
# Usage: bench/render-rtf.sh [path/to/kestil-render]   (default: build/tools/render/kestil-render)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
render="${1:-$here/../build/tools/render/kestil-render}"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

stress=()
while IFS= read -r line; do
    case "$line" in ''|'#'*) continue ;; esac
    stress+=(--set "$line")
done < "$here/stress-sound.txt"

echo "defaults: $("$render" --out "$out/defaults.wav" --seconds 30 --playing)"
echo "stress:   $("$render" --out "$out/stress.wav" --seconds 30 --playing "${stress[@]}")"
