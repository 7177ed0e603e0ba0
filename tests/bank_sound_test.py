#!/usr/bin/env python3
"""Every factory sound as a listener would take it: each preset is rendered with kestil-render
(transport playing at 120 BPM) and fails on

- a periodic broadband burst: a short burst above 10 kHz (2 ms) that stands 12 dB above its
  surroundings (the median of the 200 ms around it) and comes back at a fixed period: at least
  three times and at two thirds of its places, each within 3 ms. The same detector for every
  preset; a sound whose material is clicks, particles or strikes (by its category, or a line that
  is struck, drops, scatters grains or ticks) is judged against its own grid of bursts: it is
  rendered once more with SPACE off, and the bursts found there (its strikes, drops, grains,
  ticks, stutters and their echoes) are its material. A burst counts only away from them (10 ms)
  and, where they are dense (ticks, grains), 6 dB above their typical height;
- sub-sonic energy: more than 10 % of the whole energy below 30 Hz;
- bass that folds in mono: a 400 ms window (every 100 ms) in which the band below 150 Hz loses
  more than 3 dB when left and right are summed. Windows where the bass is not part of what is
  heard are skipped: below -50 dBFS, more than 20 dB under the preset's loudest bass, or more
  than 20 dB under the window's whole sound.

usage: bank_sound_test.py PATH/TO/kestil-render [--seconds S] [--presets NAME|INDEX,...]
Prints one line of figures per preset, then the failures; exit status 1 when any check fails.
"""

import argparse
import os
import re
import struct
import subprocess
import sys
import tempfile

try:
    import numpy as np
except ImportError:
    print("numpy is missing: skipped")
    sys.exit(77)

RATE = 48000
BPM = 120.0
# Lengths of the sync divisions "1/64" .. "4 BARS", in quarter notes.
SYNC_BEATS = [1 / 16, 1 / 12, 1 / 8, 1 / 6, 1 / 4, 3 / 8, 1 / 3, 1 / 2, 3 / 4, 2 / 3, 1, 1.5, 2, 4, 8, 16]
# Categories whose material is clicks, particles or strikes; so is any sound with a struck line
# (KEYS, EUCLID, FOLLOW), a line of drops or grains (PULSE, PARTICLE) or of ticks (NOISE of the
# kinds CRACKLE and VELVET).
MATERIAL = {"CLICK", "GLITCH", "DIRT", "BOWL", "BELLS", "METAL", "PARTICLE", "KEYS"}
STRUCK_PLAYS = {1, 2, 3}
BURSTING_SOURCES = {1, 6}
SOURCE_NOISE, TICKING_NOISES = 5, {3, 5}

BURST_DB = 12.0         # above the high band's running median
PERIOD_TOLERANCE = 0.003
SUBSONIC_LIMIT = 0.10
MONO_LOSS_LIMIT_DB = 3.0
# Folds a sound is allowed, each with why; still measured and printed, never silently passed.
# INIT is the parameters' defaults and nothing else, so it cannot be re-voiced: line A's default
# twin (on, mono, 0.3 Hz) beats to a null every 3.3 s, and in that moment only the room's own
# bass is left, which is decorrelated as any room's is. The dry bass itself never folds.
KNOWN_MONO_LOSS = {"INIT": "the defaults' twin beats to a null; only the room's decorrelated bass is left there"}


def read_wav(path):
    with open(path, "rb") as f:
        data = f.read()
    pos, channels = 12, 2
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        if chunk == b"fmt ":
            channels = struct.unpack("<H", data[pos + 10:pos + 12])[0]
        elif chunk == b"data":
            x = np.frombuffer(data[pos + 8:pos + 8 + size], dtype="<f4")
            return x.reshape(-1, channels).astype(np.float64)
        pos += 8 + size + (size & 1)
    raise RuntimeError("no data chunk in " + path)


def read_values(state_path):
    """The parameter values a saved host state holds, by identifier."""
    with open(state_path, "rb") as f:
        text = f.read().decode("utf-8", "replace")
    return {m.group(1): float(m.group(2)) for m in re.finditer(r'<PARAM id="(\w+)" value="([^"]*)"', text)}


def is_material(category, values):
    if category in MATERIAL:
        return True
    for letter in "abcdef":
        if values.get(letter + "_on", 0.0) < 0.5:
            continue
        source = round(values.get(letter + "_source", 0.0))
        kind = min(int(6.0 * values.get(letter + "_char_a", 0.0)), 5)
        if (round(values.get(letter + "_play", 0.0)) in STRUCK_PLAYS or source in BURSTING_SOURCES
                or (source == SOURCE_NOISE and kind in TICKING_NOISES)):
            return True
    return False


def band(x, lo, hi):
    """x with everything outside lo .. hi Hz removed, in one transform."""
    spectrum = np.fft.rfft(x, axis=0)
    freqs = np.fft.rfftfreq(len(x), 1.0 / RATE)
    spectrum[(freqs < lo) | (freqs >= hi)] = 0.0
    return np.fft.irfft(spectrum, len(x), axis=0)


def running_median(v, half):
    padded = np.pad(v, half, mode="edge")
    windows = np.lib.stride_tricks.sliding_window_view(padded, 2 * half + 1)
    return np.median(windows, axis=1)


def bursts(x, threshold=BURST_DB):
    """Times (s) and heights (dB above the running median) of short bursts above 10 kHz."""
    frame = int(0.002 * RATE)
    high = band(x, 10000.0, RATE / 2.0)
    count = len(high) // frame
    power = (high[:count * frame] ** 2).reshape(count, frame, -1).mean(axis=1).max(axis=1)
    db = 10.0 * np.log10(power + 1e-20)
    excess = db - running_median(db, 50)
    found = []
    for i in np.argsort(excess)[::-1]:
        if excess[i] < threshold:
            break
        if any(abs(i - j) < 10 for j, _ in found):  # one burst per 20 ms
            continue
        found.append((i, excess[i]))
    return [((i + 0.5) * frame / RATE, height) for i, height in sorted(found)]


def off_grid(found, grid, seconds):
    """The bursts that are not the material's own: not within 10 ms of one of the grid's, and,
    where the material bursts more than once a second (ticks, grains), standing 6 dB above its
    typical burst."""
    floor = float(np.median([h for _, h in grid])) + 6.0 if len(grid) > seconds else 0.0
    return [(t, h) for t, h in found if h > floor and all(abs(t - g) > 0.010 for g, _ in grid)]


def periodic_train(found, seconds):
    """The longest train of bursts at a fixed period (0.25 s or more): at least three, each within
    3 ms of its place, filling at least two thirds of the places from its first to the end. None if
    none."""
    times = [t for t, _ in found]
    best = None
    for a in range(len(times)):
        for b, m in ((b, m) for b in range(a + 1, len(times)) for m in (1, 2, 3)):
            # Two bursts one, two or three places apart: a train may miss a place here and there.
            period = (times[b] - times[a]) / m
            if period < 0.25:
                continue
            places = int((seconds - 0.05 - times[a]) / period) + 1
            hits = [t for t in times if abs((t - times[a]) / period - round((t - times[a]) / period))
                    * period <= PERIOD_TOLERANCE and t >= times[a] - PERIOD_TOLERANCE]
            if len(hits) >= 3 and len(hits) * 3 >= 2 * places and (best is None or len(hits) > len(best[1])):
                best = (period, hits)
    return best


def subsonic_share(x):
    power = (np.abs(np.fft.rfft(x, axis=0)) ** 2).sum(axis=1)
    freqs = np.fft.rfftfreq(len(x), 1.0 / RATE)
    total = power.sum()
    return float(power[freqs < 30.0].sum() / total) if total > 0 else 0.0


def mono_loss(x):
    """The largest loss (dB) of the band below 150 Hz when L and R are summed, over 400 ms windows
    in which the bass is heard, and the seconds of windows above the limit."""
    low = band(x, 0.0, 150.0)
    window, hop = int(0.4 * RATE), int(0.1 * RATE)
    bass, whole, loss = [], [], []
    for s in range(0, len(x) - window + 1, hop):
        seg = low[s:s + window]
        stereo = (seg ** 2).mean(axis=0).sum() / 2.0
        mono = (((seg[:, 0] + seg[:, 1]) / 2.0) ** 2).mean()
        bass.append(stereo)
        whole.append((x[s:s + window] ** 2).mean(axis=0).sum() / 2.0)
        loss.append(10.0 * np.log10(stereo / max(mono, 1e-30)) if stereo > 0 else 0.0)
    bass, whole, loss = np.array(bass), np.array(whole), np.array(loss)
    if len(bass) == 0:
        return 0.0, 0.0
    heard = (bass > 1e-5) & (bass > 0.01 * bass.max()) & (bass > 0.01 * whole)
    if not heard.any():
        return 0.0, 0.0
    return float(loss[heard].max()), float(((loss > MONO_LOSS_LIMIT_DB) & heard).sum() * hop / RATE)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("render")
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--presets", default="")
    args = parser.parse_args()
    render = os.path.abspath(args.render)

    listing = subprocess.run([render, "--list-presets"], capture_output=True, text=True, check=True).stdout
    rows = [line.split("\t") for line in listing.splitlines() if line.strip()]
    names = [row[1] for row in rows]
    categories = [row[2] for row in rows]
    chosen = [int(p) if p.isdigit() else names.index(p) for p in args.presets.split(",") if p]
    chosen = chosen or list(range(len(names)))

    failures = []
    with tempfile.TemporaryDirectory() as work:
        wav, state = os.path.join(work, "p.wav"), os.path.join(work, "p.state")

        def render_preset(index, *extra):
            result = subprocess.run([render, "--out", wav, "--seconds", str(args.seconds), "--playing",
                                     "--bpm", str(BPM), "--preset", str(index)] + list(extra),
                                    capture_output=True, text=True, timeout=600)
            if result.returncode != 0:
                raise RuntimeError("%s: the render failed: %s" % (names[index], result.stderr.strip()))
            return read_wav(wav)

        print("preset                       sub-sonic  mono loss (s > 3 dB)  periodic bursts")
        for index in chosen:
            name = names[index]
            x = render_preset(index, "--save-state", state)
            found = bursts(x)
            if is_material(categories[index], read_values(state)) and found:
                # Its own bursts, looked for down to half the height: one that just misses the mark
                # dry may just reach it with the room's tail on top.
                found = off_grid(found, bursts(render_preset(index, "--set", "space_on=0"), BURST_DB / 2),
                                 args.seconds)
            train = periodic_train(found, args.seconds)
            share = subsonic_share(x)
            loss, seconds = mono_loss(x)
            burst_text = "none" if train is None else "%d every %.3f s (first at %.3f s)" % (
                len(train[1]), train[0], train[1][0])
            print("%2d %-26s %6.1f %%   %5.1f dB (%4.1f s)      %s" % (
                index, name, 100 * share, loss, seconds, burst_text))
            if train is not None:
                failures.append("%s: a broadband burst comes back every %.3f s (%s)" % (
                    name, train[0], ", ".join("%.3f" % t for t in train[1])))
            if share > SUBSONIC_LIMIT:
                failures.append("%s: %.0f %% of its energy is below 30 Hz" % (name, 100 * share))
            if loss > MONO_LOSS_LIMIT_DB and name in KNOWN_MONO_LOSS:
                print("KNOWN %s: its bass loses %.1f dB in mono: %s" % (name, loss, KNOWN_MONO_LOSS[name]))
            elif loss > MONO_LOSS_LIMIT_DB:
                failures.append("%s: its bass loses %.1f dB in mono (%.1f s of windows above %g dB)" % (
                    name, loss, seconds, MONO_LOSS_LIMIT_DB))
    for f in failures:
        print("FAIL  " + f)
    print("%d presets, %d failures" % (len(chosen), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
