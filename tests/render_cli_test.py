#!/usr/bin/env python3
"""Drives kestil-render as a user or a script does: renders, state files, MIDI files and every class
of bad argument (exit status 2, one line on stderr, nothing written).

usage: render_cli_test.py PATH/TO/kestil-render
"""

import os
import struct
import subprocess
import sys
import tempfile

RENDER = os.path.abspath(sys.argv[1])
failures = []


def check(condition, what):
    print(("ok    " if condition else "FAIL  ") + what)
    if not condition:
        failures.append(what)


def run(args, cwd):
    return subprocess.run([RENDER] + args, cwd=cwd, capture_output=True, text=True, encoding="utf-8", timeout=120)


def read_wav(path):
    """Format tag, channels, rate, bits and frame count of a RIFF/WAVE file (stdlib only)."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[0:4] == b"RIFF" and data[8:12] == b"WAVE", "not a RIFF/WAVE file"
    pos, fmt, frames, samples = 12, None, None, ()
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if chunk == b"fmt ":
            tag, channels, rate, _, align, bits = struct.unpack("<HHIIHH", body[:16])
            if tag == 0xFFFE:  # extensible: the real tag opens the sub-format GUID
                tag = struct.unpack("<H", body[24:26])[0]
            fmt = (tag, channels, rate, bits, align)
        elif chunk == b"data":
            frames = size // fmt[4]
            samples = struct.unpack("<%df" % (size // 4), body[:size - size % 4])
        pos += 8 + size + (size & 1)
    return fmt[:4], frames, samples


def midi_file(path):
    """One track at 480 ticks per quarter: a note on at tick 0 and off at tick 480, no tempo."""
    events = bytes([0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00])
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480))
        f.write(b"MTrk" + struct.pack(">I", len(events)) + events)


with tempfile.TemporaryDirectory() as work:
    # Renders that must succeed, with the length and format they must have.
    renders = [
        (["--out", "one.wav", "--seconds", "1"], 48000, 48000),
        (["--out", "short.wav", "--seconds", "0.5", "--rate", "44100", "--block", "100", "--playing",
          "--bpm", "90", "--set", "root=220", "--set", "a_source=2", "--strike", "0.1:0.8"], 44100, 22050),
    ]
    for args, rate, frames in renders:
        result = run(args, work)
        check(result.returncode == 0, "render %s exits 0 (%s)" % (" ".join(args), result.stderr.strip()))
        lines = result.stdout.strip().splitlines()
        check(len(lines) == 1 and lines[0].startswith("rendered ") and "realtime" in lines[0]
              and "peak" in lines[0], "one closing line: %r" % result.stdout.strip())
        if result.returncode == 0:
            fmt, got, samples = read_wav(os.path.join(work, args[1]))
            check(fmt == (3, 2, rate, 32), "%s is 32-bit float stereo at %d Hz: %s" % (args[1], rate, fmt))
            check(got == frames, "%s holds %d frames: %s" % (args[1], frames, got))
            check(all(abs(s) < float("inf") for s in samples), "%s holds finite samples" % args[1])

    # State: what one render saves, another restores and saves again unchanged.
    first = run(["--out", "a.wav", "--seconds", "0.1", "--set", "root=220", "--set", "glide=2",
                 "--save-state", "a.state"], work)
    second = run(["--out", "b.wav", "--seconds", "0.1", "--state", "a.state", "--save-state", "b.state"], work)
    default = run(["--out", "c.wav", "--seconds", "0.1", "--save-state", "c.state"], work)
    check(first.returncode == 0 and second.returncode == 0 and default.returncode == 0,
          "state renders exit 0 (%s%s%s)" % (first.stderr, second.stderr, default.stderr))
    if first.returncode == 0 and second.returncode == 0 and default.returncode == 0:
        blobs = [open(os.path.join(work, n), "rb").read() for n in ("a.state", "b.state", "c.state")]
        check(blobs[0][:4] == b"VC2!" and struct.unpack("<I", blobs[0][4:8])[0] == len(blobs[0]) - 9,
              "a saved state is the binary XML container")
        check(blobs[0] == blobs[1], "a restored state saves back the same bytes")
        check(blobs[0] != blobs[2], "the --set values reach the saved state")

    # Presets: a factory preset by name or by index is the same sound; a user preset file is its values
    # laid over the defaults, so one holding only root 220 sounds like --set root=220.
    with open(os.path.join(work, "mine.orvokestil"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<ORVO_KESTIL presetName="x" version="1.0.0">\n'
                '  <PARAM id="root" value="220.0"/>\n</ORVO_KESTIL>\n')
    preset_renders = {
        "byname": ["--preset", "Still Surface"],
        "byindex": ["--preset", "1"],
        "init": ["--preset", "INIT"],
        "plain": [],
        "user": ["--user-preset", "mine.orvokestil"],
        "set": ["--set", "root=220"],
        "hum": ["--preset", "Fifty Hertz", "--set", "a_hz=60"],
    }
    got = {}
    for name, extra in preset_renders.items():
        result = run(["--out", name + ".wav", "--seconds", "0.5"] + extra, work)
        check(result.returncode == 0, "render %s exits 0 (%s)" % (" ".join(extra), result.stderr.strip()))
        if result.returncode == 0:
            got[name] = read_wav(os.path.join(work, name + ".wav"))[2]
    if len(got) == len(preset_renders):
        check(got["byname"] == got["byindex"], "a preset by name and by index render the same")
        check(got["byname"] != got["plain"], "a factory preset changes the sound")
        check(got["init"] == got["plain"], "INIT is the default sound")
        check(got["user"] == got["set"], "a user preset file renders as its values over the defaults")
        check(got["user"] != got["plain"], "the user preset reaches the sound")
        left = got["hum"][0::2][12000:24000]
        crossings = sum(1 for a, b in zip(left, left[1:]) if a < 0 <= b)
        check(abs(crossings - 15) <= 1, "--set comes after --preset: the hum moved to 60 Hz (%d)" % crossings)

    midi_file(os.path.join(work, "notes.mid"))
    result = run(["--out", "m.wav", "--seconds", "0.5", "--midi", "notes.mid"], work)
    check(result.returncode == 0, "a MIDI file plays (%s)" % result.stderr.strip())

    result = run(["--list-params"], work)
    rows = [line.split("\t") for line in result.stdout.splitlines()]
    check(result.returncode == 0 and len(rows) == 318, "--list-params prints 318 rows")
    check(all(len(r) == 10 and r[0] == str(i) and r[3] in ("float", "int", "bool", "choice")
              for i, r in enumerate(rows)), "each row: index, id, name, kind, min, max, default, centre, unit, choices")
    check(len({r[1] for r in rows}) == 318, "identifiers are unique")
    check(all((r[3] == "choice") == (r[9] != "") for r in rows), "choice rows and only they list items")

    result = run(["--list-presets"], work)
    rows = [line.split("\t") for line in result.stdout.splitlines()]
    check(result.returncode == 0 and len(rows) == 67, "--list-presets prints 67 rows")
    check(all(len(r) == 3 and r[0] == str(i) for i, r in enumerate(rows)), "each row: index, name, category")
    check(rows[0][1:] == ["INIT", "INIT"] and rows[8][1] == "Moir\u00e9" and rows[66][2] == "KEYS",
          "names as the bank holds them, accents included (%r)" % (rows[8:9],))

    # The version a player quotes: the program's name and three numbers, and no file written.
    before = set(os.listdir(work))
    result = run(["--version"], work)
    words = result.stdout.split()
    check(result.returncode == 0 and len(words) == 2 and words[0] == "kestil-render"
          and len(words[1].split(".")) == 3 and all(p.isdigit() for p in words[1].split("."))
          and set(os.listdir(work)) == before, "--version prints \"kestil-render X.Y.Z\" (%r)" % result.stdout)

    # Every class of bad argument: status 2, one line on stderr, nothing written.
    with open(os.path.join(work, "not-a-state.bin"), "w") as f:
        f.write("hello")
    with open(os.path.join(work, "not-midi.mid"), "w") as f:
        f.write("hello")
    os.mkdir(os.path.join(work, "folder"))
    with open(os.path.join(work, "bad.scl"), "w") as f:
        f.write("! bad.scl\nA scale with a negative degree\n2\n9/8\n-2/1\n")
    # A damaged state and preset file: our own framing and root element around forty thousand
    # nested elements, which once crashed the parser by recursion.
    deep = ('<?xml version="1.0" encoding="UTF-8"?>\n<ORVO_KESTIL>' + "<PARAM>" * 40000 + "</PARAM>" * 40000
            + "</ORVO_KESTIL>").encode() + b"\0"
    with open(os.path.join(work, "deep.state"), "wb") as f:
        f.write(struct.pack("<II", 0x21324356, len(deep)) + deep)
    with open(os.path.join(work, "deep.orvokestil"), "wb") as f:
        f.write(deep[:-1])
    bad = [
        ["--set", "nosuch=1"],
        ["--set", "root=abc"],
        ["--set", "root"],
        ["--seconds", "ten"],
        ["--seconds", "0"],
        ["--seconds", "-1"],
        ["--rate", "0"],
        ["--rate", "-44100"],
        ["--block", "0"],
        ["--block", "-512"],
        ["--block", "2.5"],
        ["--bpm", "0"],
        ["--frobnicate"],
        ["--seconds"],
        ["--state", "missing.state"],
        ["--state", "not-a-state.bin"],
        ["--state", "folder"],
        ["--state", "deep.state"],
        ["--midi", "missing.mid"],
        ["--midi", "not-midi.mid"],
        ["--strike", "0.5"],
        ["--strike", "0.5:2"],
        ["--save-state", "no/such/folder/x.state"],
        ["--preset", "Nope"],
        ["--preset", "67"],
        ["--preset", "1.5"],
        ["--preset", "still surface"],
        ["--user-preset", "missing.orvokestil"],
        ["--user-preset", "not-a-state.bin"],
        ["--user-preset", "folder"],
        ["--user-preset", "deep.orvokestil"],
        ["--preset", "1", "--user-preset", "mine.orvokestil"],
        ["--tuning", "missing.scl"],
        ["--tuning", "folder"],
        ["--tuning", "not-a-state.bin"],
        ["--tuning", "bad.scl"],
        ["--export-tuning", "no/such/folder/field"],
    ]
    cases = [["--out", "bad.wav", "--seconds", "1"] + b for b in bad]
    cases += [["--seconds", "1"], ["--out", "no/such/folder/x.wav"], ["--out", "folder"],
              ["--export-tuning", "field", "--tuning", "bad.scl"]]
    for args in cases:
        listing = lambda: sorted(os.listdir(work)) + sorted(os.listdir(os.path.join(work, "folder")))
        before = listing()
        result = run(args, work)
        after = listing()
        check(result.returncode == 2, "%s exits 2 (got %d)" % (" ".join(args), result.returncode))
        check(len(result.stderr.strip().splitlines()) == 1 and result.stdout == "",
              "  one line on stderr: %r" % result.stderr.strip())
        check(after == before, "  nothing written")
    result = run(["--out", "bad.wav", "--tuning", "bad.scl"], work)
    check(result.stderr.strip() == "kestil-render: --tuning: bad.scl, line 5: \"-2/1\" is negative",
          "a refused scale names its line: %r" % result.stderr.strip())

    # The field exported alone: both files, no audio; the map gives all 128 keys.
    with open(os.path.join(work, "tri.scl"), "w") as f:
        f.write("! tri.scl\nThree steps to the tritave\n3\n9/8\n701.955\n3/1\n")
    os.mkdir(os.path.join(work, "out"))
    result = run(["--tuning", "tri.scl", "--set", "ratio_set=11", "--set", "root=98", "--export-tuning", "out/tri"],
                 work)
    written = sorted(os.listdir(os.path.join(work, "out")))
    check(result.returncode == 0 and written == ["tri.kbm", "tri.scl"], "--export-tuning writes BASE.scl and "
          "BASE.kbm and nothing else (%s, %s)" % (written, result.stderr.strip()))
    with open(os.path.join(work, "out", "tri.kbm")) as f:
        kbm = [l.split()[0] for l in f if l.strip() and not l.startswith("!")]
    check(kbm[:5] == ["128", "0", "127", "0", "60"] and abs(float(kbm[5]) - 98.0) < 1e-3 and len(kbm) == 7 + 128,
          "the map retunes all 128 keys with note 60 at the root: %s" % kbm[:7])

print("%d failed" % len(failures))
sys.exit(1 if failures else 0)
