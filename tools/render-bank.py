#!/usr/bin/env python3
"""Renders the factory bank to a folder of WAVs, one per preset, named by index and name, and writes
beside them a loudness table (loudness.tsv): integrated loudness K-weighted as ITU-R BS.1770 (two
filters, a mean square over gated 400 ms blocks), sample peak, and how much of the render reaches
the limiter's threshold. KEYS presets play a short phrase; every other preset plays by itself.

    render-bank.py KESTIL_RENDER OUT_FOLDER [--seconds 20] [--only 3,17,40-45] [--jobs 1]
"""
import argparse
import math
import os
import struct
import subprocess
import sys
import wave
from concurrent.futures import ThreadPoolExecutor

import numpy as np

LIMITER_THRESHOLD = 0.937117  # where the output stage's limiter starts to hold the peaks


def read_wav(path):
    """A 32-bit float or 16/24-bit stereo WAV as an (n, channels) float array and its rate."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(path + " is not a WAV file")
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif tag == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    code, channels, rate, _, _, bits = fmt
    if code == 3 or (code == 0xFFFE and bits == 32):
        x = np.frombuffer(samples, dtype="<f4").astype(np.float64)
    elif bits == 16:
        x = np.frombuffer(samples, dtype="<i2") / 32768.0
    else:
        raise ValueError(path + ": unsupported sample format")
    return x.reshape(-1, channels), rate


def biquad(x, b, a):
    """Direct form I over one channel."""
    y = np.zeros_like(x)
    x1 = x2 = y1 = y2 = 0.0
    b0, b1, b2 = b
    _, a1, a2 = a
    for i, s in enumerate(x):
        out = b0 * s + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2
        x2, x1, y2, y1 = x1, s, y1, out
        y[i] = out
    return y


def k_weighting(rate):
    """The two K-weighting stages (high shelf, then high pass) for any rate, from their analogue
    prototypes; at 48 kHz they match the coefficients printed in BS.1770."""
    f0, gain_db, q = 1681.974450955533, 3.999843853973347, 0.7071752369554196
    k = math.tan(math.pi * f0 / rate)
    vh, vb = 10.0 ** (gain_db / 20.0), (10.0 ** (gain_db / 20.0)) ** 0.4996667741545416
    a0 = 1.0 + k / q + k * k
    shelf = ([(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0],
             [1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0])
    f0, q = 38.13547087602444, 0.5003270373238773
    k = math.tan(math.pi * f0 / rate)
    a0 = 1.0 + k / q + k * k
    highpass = ([1.0, -2.0, 1.0], [1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0])
    return shelf, highpass


def filtered(x, rate):
    """Both K-weighting stages applied to every channel: the cascade's impulse response (one second,
    by which it has died far below float precision) convolved with the signal through an FFT."""
    impulse = np.zeros(int(rate))
    impulse[0] = 1.0
    for b, a in k_weighting(rate):
        impulse = biquad(impulse, b, a)
    size = 1 << int(math.ceil(math.log2(len(x) + len(impulse))))
    response = np.fft.rfft(impulse, size)
    out = np.empty_like(x)
    for c in range(x.shape[1]):
        out[:, c] = np.fft.irfft(np.fft.rfft(x[:, c], size) * response, size)[:len(x)]
    return out


def loudness(x, rate):
    """Integrated loudness in LUFS: 400 ms blocks stepped by 100 ms, an absolute gate at -70 LUFS
    and a relative gate 10 LU under the mean of the blocks that pass it."""
    y = filtered(x, rate)
    block, step = int(0.4 * rate), int(0.1 * rate)
    if len(y) < block:
        return float("-inf")
    power = np.array([np.sum(np.mean(y[s:s + block] ** 2, axis=0))
                      for s in range(0, len(y) - block + 1, step)])
    lufs = lambda p: -0.691 + 10.0 * np.log10(np.maximum(p, 1e-30))
    kept = power[lufs(power) > -70.0]
    if len(kept) == 0:
        return float("-inf")
    kept = kept[lufs(kept) > lufs(np.mean(kept)) - 10.0]
    return float(lufs(np.mean(kept)))


def limiter_share(x, rate):
    """The share of 10 ms windows whose peak reaches the limiter's threshold."""
    window = max(1, int(0.01 * rate))
    peaks = np.abs(x).max(axis=1)
    n = len(peaks) // window
    if n == 0:
        return 0.0
    return float(np.mean(peaks[:n * window].reshape(n, window).max(axis=1) >= LIMITER_THRESHOLD * 0.999))


def write_phrase(path):
    """A phrase for presets played from keys: sixteen notes, one a second, then a held chord."""
    events = []
    for k, note in enumerate([57, 60, 64, 62, 55, 59, 62, 67, 57, 64, 60, 69, 62, 66, 59, 64]):
        events.append((k * 960 * 2, 0x90, note, 104 + 10 * (k % 3)))
        events.append((k * 960 * 2 + 1600, 0x80, note, 0))
    for note in (50, 57, 62, 66):
        events.append((32 * 960, 0x90, note, 90))
        events.append((38 * 960, 0x80, note, 0))
    events.sort()
    track, last = bytearray(), 0
    def vlq(v):
        out = [v & 0x7F]
        v >>= 7
        while v:
            out.insert(0, (v & 0x7F) | 0x80)
            v >>= 7
        return bytes(out)
    for t, status, note, vel in events:
        track += vlq(t - last) + bytes([status, note, vel])
        last = t
    track += b"\x00\xff\x2f\x00"
    with open(path, "wb") as f:  # 960 ticks a quarter at the default 120 BPM: 1920 ticks are one second
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 960))
        f.write(b"MTrk" + struct.pack(">I", len(track)) + track)


def file_name(index, name):
    safe = "".join(c if c.isalnum() or c in " -" else "_" for c in name).strip()
    return "%02d %s.wav" % (index, safe)


def parse_only(text, count):
    chosen = set()
    for part in text.split(","):
        lo, _, hi = part.partition("-")
        chosen.update(range(int(lo), int(hi or lo) + 1))
    return sorted(i for i in chosen if 0 <= i < count)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("render")
    ap.add_argument("out")
    ap.add_argument("--seconds", type=float, default=20.0)
    ap.add_argument("--only", default="")
    ap.add_argument("--jobs", type=int, default=1)
    args = ap.parse_args()

    listing = subprocess.run([args.render, "--list-presets"], capture_output=True, encoding="utf-8", check=True)
    bank = [line.split("\t") for line in listing.stdout.splitlines()]
    chosen = parse_only(args.only, len(bank)) if args.only else list(range(len(bank)))
    os.makedirs(args.out, exist_ok=True)
    phrase = os.path.join(args.out, "phrase.mid")
    write_phrase(phrase)

    def render(index):
        _, name, category = bank[index]
        path = os.path.join(args.out, file_name(index, name))
        cmd = [args.render, "--out", path, "--seconds", str(args.seconds), "--preset", str(index)]
        if category == "KEYS":
            cmd += ["--midi", phrase]
        done = subprocess.run(cmd, capture_output=True, encoding="utf-8")
        if done.returncode != 0:
            return index, None, done.stderr.strip()
        x, rate = read_wav(path)
        peak = float(np.abs(x).max())
        return index, (loudness(x, rate), 20.0 * math.log10(max(peak, 1e-12)), limiter_share(x, rate)), ""

    with ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        results = sorted(pool.map(render, chosen))

    rows, failed = [], False
    for index, figures, error in results:
        _, name, category = bank[index]
        if figures is None:
            print("%02d %s: %s" % (index, name, error), file=sys.stderr)
            failed = True
            continue
        rows.append((index, name, category) + figures)
    with open(os.path.join(args.out, "loudness.tsv"), "w", encoding="utf-8") as f:
        f.write("index\tname\tcategory\tLUFS\tpeak dBFS\tat limiter %\n")
        for index, name, category, lufs, peak, share in rows:
            f.write("%d\t%s\t%s\t%.1f\t%.1f\t%.1f\n" % (index, name, category, lufs, peak, 100.0 * share))
            print("%2d  %-24s %-13s %6.1f LUFS  peak %5.1f dBFS  limiter %4.1f %%"
                  % (index, name, category, lufs, peak, 100.0 * share))
    measured = [r[3] for r in rows if r[0] != 0 and math.isfinite(r[3])]
    if measured:
        print("spread over the authored presets: %.1f .. %.1f LUFS (%.1f dB), median %.1f"
              % (min(measured), max(measured), max(measured) - min(measured), float(np.median(measured))))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
