#!/usr/bin/env bash
# The renderer's realtime factor for the default sound, the stress sound and silence (every line
# off), 30 s each at 48 kHz with the transport playing.
#
# Usage: bench/render-rtf.sh [NEW_RENDER [OLD_RENDER [ROUNDS]]]
#   NEW_RENDER  defaults to build/tools/render/kestil-render
#   OLD_RENDER  a renderer to compare with: both run alternately, ROUNDS times (default 5), and the
#               script prints min / median / max of each and the ratio of the medians. The machine
#               is shared, so only ratios from one run mean much.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
new="${1:-$here/../build/tools/render/kestil-render}"
old="${2:-}"
rounds="${3:-5}"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

# shellcheck source=stress-args.sh
source "$here/stress-args.sh"
silence=(--set a_on=0 --set b_on=0 --set c_on=0 --set d_on=0 --set e_on=0 --set f_on=0)

# One render; prints its realtime factor.
factor() {
    local render="$1"
    shift
    "$render" --out "$out/render.wav" --seconds 30 --playing "$@" | sed -n 's/.* \([0-9.]*\)x realtime.*/\1/p'
}

if [ -z "$old" ]; then
    echo "defaults: $(factor "$new")x"
    echo "stress:   $(factor "$new" "${stress[@]}")x"
    echo "silence:  $(factor "$new" "${silence[@]}")x"
    exit 0
fi

for sound in defaults stress silence; do
    case "$sound" in
    defaults) args=() ;;
    stress) args=("${stress[@]}") ;;
    silence) args=("${silence[@]}") ;;
    esac
    : >"$out/$sound.new"
    : >"$out/$sound.old"
    for ((r = 0; r < rounds; r++)); do
        factor "$old" ${args[@]+"${args[@]}"} >>"$out/$sound.old"
        factor "$new" ${args[@]+"${args[@]}"} >>"$out/$sound.new"
    done
done

/usr/bin/python3 - "$out" "$rounds" <<'PY'
import statistics, sys
folder, rounds = sys.argv[1], sys.argv[2]
print(f"realtime factor, {rounds} alternating rounds of 30 s at 48 kHz: min / median / max")
for sound in ("defaults", "stress", "silence"):
    new = [float(x) for x in open(f"{folder}/{sound}.new").read().split()]
    old = [float(x) for x in open(f"{folder}/{sound}.old").read().split()]
    ratios = [n / o for n, o in zip(new, old)]
    row = lambda xs: f"{min(xs):7.1f} {statistics.median(xs):7.1f} {max(xs):7.1f}"
    print(f"{sound:9s} new {row(new)}   old {row(old)}   "
          f"new/old {statistics.median(new) / statistics.median(old):.2f} "
          f"(per round {min(ratios):.2f} .. {max(ratios):.2f})")
PY
