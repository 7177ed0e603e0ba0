#!/usr/bin/env bash
# Null test between two renderers: every factory preset's state is saved once by the old renderer,
# then both render it 5 s from that state with the transport playing; the stress sound likewise.
# Each residual (new - old) must stay at or below -60 dB relative to the old render's RMS.
# Prints the worst three and exits non-zero when any render fails the bound.
# Usage: bench/null-test.sh OLD_RENDER NEW_RENDER [LIMIT_DB]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
old="${1:?usage: $0 OLD_RENDER NEW_RENDER [LIMIT_DB]}"
new="${2:?usage: $0 OLD_RENDER NEW_RENDER [LIMIT_DB]}"
limit="${3:--60}"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

# shellcheck source=stress-args.sh
source "$here/stress-args.sh"

# States come from the old renderer only, so both sides start from the very same bytes.
"$old" --out "$out/scratch.wav" --seconds 0.1 --save-state "$out/stress.state" "${stress[@]}" >/dev/null
names=(stress)
count=$("$old" --list-presets | wc -l)
for ((i = 0; i < count; i++)); do
    "$old" --out "$out/scratch.wav" --seconds 0.1 --preset "$i" --save-state "$out/p$i.state" >/dev/null
    names+=("p$i")
done

for name in "${names[@]}"; do
    "$old" --out "$out/$name.old.wav" --seconds 5 --playing --state "$out/$name.state" >/dev/null
    "$new" --out "$out/$name.new.wav" --seconds 5 --playing --state "$out/$name.state" >/dev/null
done

/usr/bin/python3 - "$out" "$limit" "$("$old" --list-presets | cut -f2 | paste -sd'|')" "${names[@]}" <<'PY'
import sys
import numpy as np


def read_float_wav(path):
    # The renderer writes 32-bit float WAV; walk the chunks to the data.
    raw = open(path, 'rb').read()
    if raw[:4] != b'RIFF' or raw[8:12] != b'WAVE':
        raise ValueError(f"{path}: not a WAV file")
    pos, channels, bits = 12, 0, 0
    while pos + 8 <= len(raw):
        tag, size = raw[pos:pos + 4], int.from_bytes(raw[pos + 4:pos + 8], 'little')
        body = raw[pos + 8:pos + 8 + size]
        if tag == b'fmt ':
            channels = int.from_bytes(body[2:4], 'little')
            bits = int.from_bytes(body[14:16], 'little')
        elif tag == b'data':
            if bits != 32 or channels == 0:
                raise ValueError(f"{path}: expected 32-bit float samples")
            return np.frombuffer(body, dtype='<f4').reshape(-1, channels)
        pos += 8 + size + (size & 1)
    raise ValueError(f"{path}: no data chunk")


folder, limit, titles = sys.argv[1], float(sys.argv[2]), sys.argv[3].split('|')
rows = []
for name in sys.argv[4:]:
    a = read_float_wav(f"{folder}/{name}.old.wav")
    b = read_float_wav(f"{folder}/{name}.new.wav")
    a = a.astype(np.float64)
    b = b.astype(np.float64)
    if a.shape != b.shape or not np.all(np.isfinite(b)):
        rows.append((float('inf'), name, 'shape or non-finite'))
        continue
    rms = np.sqrt(np.mean(a * a))
    res = np.sqrt(np.mean((b - a) ** 2))
    if rms < 1e-9:
        # A silent sound must stay silent; judge the residual against full scale instead.
        db = -400.0 if res == 0 else 20 * np.log10(res)
    else:
        db = -400.0 if res == 0 else 20 * np.log10(res / rms)
    label = 'stress sound' if name == 'stress' else titles[int(name[1:])]
    rows.append((db, name, label))
rows.sort(reverse=True)
print("worst residuals (dB relative to the render's RMS):")
for db, name, label in rows[:3]:
    print(f"  {db:8.1f}  {name:7s} {label}")
failed = [r for r in rows if r[0] > limit]
print(f"{len(rows)} renders, {len(failed)} above {limit:g} dB")
sys.exit(1 if failed else 0)
PY
