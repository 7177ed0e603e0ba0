#!/usr/bin/env python3
"""What a listener hears, measured on audio rendered by kestil-render: pitches of the drones, keys
moving the root, the glide, EUCLID onsets at the tempo, a step lock, STRIKE keys and HUSH.

usage: render_behaviour_test.py PATH/TO/kestil-render
"""

import os
import struct
import subprocess
import sys
import tempfile

try:
    import numpy as np
except ImportError:
    print("numpy is missing: skipped")
    sys.exit(77)

RENDER = os.path.abspath(sys.argv[1])
RATE = 48000
failures = []


def check(condition, what):
    print(("ok    " if condition else "FAIL  ") + what)
    if not condition:
        failures.append(what)


def render(work, name, args):
    path = os.path.join(work, name + ".wav")
    result = subprocess.run([RENDER, "--out", path] + args, capture_output=True, text=True, timeout=300)
    if result.returncode != 0:
        raise RuntimeError(name + ": " + result.stderr)
    return read_wav(path)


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


def sets(**values):
    out = []
    for key, value in values.items():
        out += ["--set", "%s=%s" % (key, value)]
    return out


def only_line(letter, **more):
    """Every line off but one, no echo, no space, no motion: the line on its own."""
    values = {l + "_on": 0 for l in "abcdef"}
    values.update({letter + "_on": 1, "echo_on": 0, "space_on": 0, "mat1_amt": 0, "surf_distance": 0})
    values.update(more)
    return sets(**values)


def strongest(x, start, end, lo=20.0, hi=5000.0):
    """Frequency of the strongest spectral peak of the mono mix between two times, refined."""
    seg = x[int(start * RATE):int(end * RATE)].mean(axis=1)
    seg = seg * np.hanning(len(seg))
    magnitude = np.abs(np.fft.rfft(seg, 8 * len(seg)))
    freqs = np.fft.rfftfreq(8 * len(seg), 1.0 / RATE)
    band = (freqs >= lo) & (freqs <= hi)
    return float(freqs[band][np.argmax(magnitude[band])])


def rms(x, start, end):
    seg = x[int(start * RATE):int(end * RATE)]
    return float(np.sqrt(np.mean(seg ** 2))) if len(seg) else 0.0


def onsets(x, threshold_ratio=0.25):
    """Times where the 2 ms envelope rises through a share of its maximum."""
    env = np.abs(x).max(axis=1)
    hop = int(0.002 * RATE)
    frames = env[: len(env) // hop * hop].reshape(-1, hop).max(axis=1)
    level = threshold_ratio * frames.max()
    above = frames > level
    rises = np.flatnonzero(above[1:] & ~above[:-1]) + 1
    return [r * hop / RATE for r in rises] + ([0.0] if above[0] else [])


def midi_file(path, events, tpq=480):
    """A one-track standard MIDI file; events are (tick, bytes) in order; 120 BPM implied."""
    body, last = b"", 0
    for tick, data in events:
        delta, last = tick - last, tick
        vlq = [delta & 0x7F]
        delta >>= 7
        while delta:
            vlq.insert(0, (delta & 0x7F) | 0x80)
            delta >>= 7
        body += bytes(vlq) + bytes(data)
    body += b"\x00\xff\x2f\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, tpq))
        f.write(b"MTrk" + struct.pack(">I", len(body)) + body)


def state_blob(path, xml):
    text = xml.encode("utf-8")
    with open(path, "wb") as f:
        f.write(struct.pack("<II", 0x21324356, len(text)) + text + b"\x00")


with tempfile.TemporaryDirectory() as work:
    # The default drones: line A on place 1 of JUST over 110 Hz, line B on place 5 (3/2).
    x = render(work, "a", ["--seconds", "6"] + only_line("a", a_twin=0, a_char_b=0))
    check(abs(strongest(x, 3, 6) - 110.0) < 0.5, "line A drones at the root, 110 Hz")
    x = render(work, "b", ["--seconds", "6"] + only_line("b", b_twin=0, b_char_b=0))
    check(abs(strongest(x, 3, 6) - 165.0) < 0.5, "line B drones at 3/2 of the root, 165 Hz")

    # ROOT keys: C4 (72) doubles the root; GLIDE is the time constant of the slide.
    midi = os.path.join(work, "c4.mid")
    midi_file(midi, [(0, [0x90, 72, 100]), (480 * 4, [0x80, 72, 0])])
    x = render(work, "root", ["--seconds", "6", "--midi", midi] +
               only_line("a", a_twin=0, a_char_b=0, glide=0.5, keys_latch=1))
    late = strongest(x, 4, 6)
    check(abs(late - 220.0) < 1.0, "a key an octave up moves the drone to 220 Hz (%.1f Hz)" % late)
    early = strongest(x, 0.15, 0.45)
    check(110.0 < early < 200.0, "within the first time constant the pitch is still on its way (%.1f Hz)" % early)

    # EUCLID at 120 BPM, 1/16 steps, 16 steps, 5 pulses: hits on steps 0, 4, 7, 10 and 13 of each bar.
    x = render(work, "euclid", ["--seconds", "2.1", "--playing"] +
               only_line("c", c_rate=4, c_steps=16, c_pulses=5, c_decay=0.05, c_release=0.03))
    got = sorted(t for t in onsets(x) if t < 2.0)
    want = [s * 0.125 for s in (0, 4, 7, 10, 13)]
    check(len(got) == 5 and all(abs(g - w) < 0.012 for g, w in zip(got, want)),
          "EUCLID fires on the ring's steps at the tempo: %s" % [round(t, 3) for t in got])

    # A step lock moves that step's pitch: C (pulses) on step 4 shifted up two places.
    params = "".join('<PARAM id="%s" value="%s"/>' % kv for kv in {
        "a_on": 0, "b_on": 0, "c_on": 1, "d_on": 0, "e_on": 0, "f_on": 0, "echo_on": 0, "space_on": 0,
        "mat1_amt": 0, "surf_distance": 0, "c_source": 0, "c_twin": 0, "c_char_b": 0, "c_octave": 0,
        "c_ratio": 1, "c_steps": 8, "c_pulses": 2, "c_rate": 10, "c_decay": 0.4, "c_sustain": 0,
        "c_release": 0.05}.items())
    blob = os.path.join(work, "lock.state")
    state_blob(blob, '<ORVO_KESTIL presetName="LOCK">%s<LOCKS c4r="4"/></ORVO_KESTIL>' % params)
    x = render(work, "lock", ["--seconds", "4.2", "--playing", "--state", blob])
    # 8 steps of a quarter (0.5 s), 2 pulses: hits on steps 0 and 4, that is at 0 s and 2 s.
    plain, locked = strongest(x, 0.02, 0.3), strongest(x, 2.02, 2.3)
    check(abs(plain - 110.0) < 2.0, "the unlocked step sounds on the line's own place (%.1f Hz)" % plain)
    check(abs(locked - 110.0 * 1.5) < 2.0, "the locked step moves up four places of JUST, to 3/2 (%.1f Hz)" % locked)

    # STRIKE keys: D (62) strikes only line B; B (71) strikes every line that is on.
    midi = os.path.join(work, "strike.mid")
    midi_file(midi, [(0, [0x90, 62, 110]), (60, [0x80, 62, 0])])
    keys = {l + "_play": 1 for l in "abcdef"}
    keys.update({l + "_on": 1 for l in "abcdef"})
    common = dict(keys_mode=1, echo_on=0, space_on=0, mat1_amt=0, surf_distance=0,
                  a_play=2, b_play=2, c_play=2, d_play=2, e_play=2, f_play=2,
                  a_pulses=0, b_pulses=0, c_pulses=0, d_pulses=0, e_pulses=0, f_pulses=0)
    for l in "abcdef":
        common.update({l + "_source": 0, l + "_twin": 0, l + "_char_b": 0, l + "_octave": 0,
                       l + "_sustain": 0, l + "_attack": 0, l + "_decay": 1})
    common.update(a_ratio=1, b_ratio=3, c_ratio=5, d_ratio=7, e_ratio=9, f_ratio=11)
    x = render(work, "strike-d", ["--seconds", "1", "--midi", midi] + sets(**common))
    check(abs(strongest(x, 0.02, 0.4) - 110.0 * 5 / 4) < 2.0, "a D key strikes line B alone, at 5/4")
    silent = render(work, "strike-none", ["--seconds", "1"] + sets(**common))
    check(rms(silent, 0, 1) < 1e-5, "without keys the STRIKE lines stay silent")

    # HUSH lets the drones go through their release, and switching it off wakes them.
    x = render(work, "hush", ["--seconds", "4"] + only_line("a", a_release=0.5, a_attack=0.01, hush=1))
    check(rms(x, 3, 4) < 1e-4, "HUSH keeps the drones silent")
    x = render(work, "awake", ["--seconds", "4"] + only_line("a", a_release=0.5, a_attack=0.01, hush=0))
    check(rms(x, 3, 4) > 0.01, "without HUSH the same drone sounds")

    # A Scala scale as SCALE: 9/8, a degree in cents and the tritave as its period. Each place a line
    # takes sounds at the root times its degree, and past the period one period up.
    scl = os.path.join(work, "tri.scl")
    with open(scl, "w") as f:
        f.write("! tri.scl\nThree steps to the tritave\n 3\n 9/8\n 350.0 a neutral third\n 3/1\n")
    third = 2 ** (350.0 / 1200.0)
    for place, ratio in ((2, 9 / 8), (3, third), (4, 3.0), (5, 3 * 9 / 8), (6, 3 * third), (8, 9 * 9 / 8)):
        x = render(work, "scale%d" % place, ["--seconds", "3", "--tuning", scl] +
                   only_line("a", a_twin=0, a_char_b=0, ratio_set=11, a_ratio=place, root=110))
        got, want = strongest(x, 1, 3, hi=12000.0), 110.0 * ratio
        check(abs(got / want - 1) < 0.001, "SCALE place %d sounds at 110 Hz x %.4f = %.2f Hz (%.2f Hz)"
              % (place, ratio, want, got))

if failures:
    print("%d check(s) failed" % len(failures))
    sys.exit(1)
print("all checks passed")
