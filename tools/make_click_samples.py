#!/usr/bin/env python3
"""Renders the two count-in clicks into assets/sound/click/.

The clicks are the wood blocks of the General MIDI percussion kit (channel 10)
of Debian's fluid-soundfont-gm: "strong.wav" (Hi Wood Block, key 76) for the
first beat of a measure and "weak.wav" (Low Wood Block, key 77) for the others.
Each is trimmed to its onset, cut to 0.25 s with a short fade, brought to a peak
of about -3 dBFS and written as mono 16-bit PCM WAV at 44.1 kHz, like the piano
samples. A wood block is short and bright, so it is heard over a choir of piano
notes without masking them.

Needs: fluidsynth, sox, fluid-soundfont-gm. Plain python3, no extra modules.
Usage: tools/make_click_samples.py [--out DIR] [--soundfont SF2]
"""

import argparse
import array
import math
import os
import random
import struct
import subprocess
import sys
import tempfile
import wave

RATE = 44100
LENGTH_S = 0.25
FADE_S = 0.05
PEAK = 0.70            # about -3 dBFS
DEFAULT_SF2 = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
CLICKS = {"strong": (76, 120), "weak": (77, 95)}   # key, velocity


def _varlen(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append((value & 0x7F) | 0x80)
        value >>= 7
    return bytes(reversed(out))


def midi_file(key, velocity):
    """One hit on the percussion channel, then half a second of tail."""
    division = 480                      # 120 bpm -> 960 ticks a second
    track = b"".join([
        _varlen(0), bytes([0xB9, 0x07, 127]),     # channel volume
        _varlen(0), bytes([0xB9, 0x5B, 0]),       # no reverb send
        _varlen(0), bytes([0xB9, 0x5D, 0]),       # no chorus send
        _varlen(0), bytes([0x99, key, velocity]),
        _varlen(96), bytes([0x89, key, 0]),
        _varlen(480), bytes([0xB9, 0x40, 0]),
        _varlen(0), bytes([0xFF, 0x2F, 0x00]),
    ])
    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, division)
    return header + b"MTrk" + struct.pack(">I", len(track)) + track


def render(key, velocity, sf2, workdir):
    mid = os.path.join(workdir, f"{key}.mid")
    wav = os.path.join(workdir, f"{key}.wav")
    raw = os.path.join(workdir, f"{key}.f32")
    with open(mid, "wb") as f:
        f.write(midi_file(key, velocity))
    subprocess.run(["fluidsynth", "-n", "-i", "-q", "-R", "0", "-C", "0",
                    "-g", "0.5", "-r", str(RATE), "-O", "float", "-T", "wav",
                    "-F", wav, sf2, mid], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["sox", "-D", wav, "-t", "raw", "-e", "floating-point",
                    "-b", "32", "-L", "-c", "1", raw, "remix", "1,2"], check=True)
    data = array.array("f")
    with open(raw, "rb") as f:
        data.frombytes(f.read())
    if sys.byteorder != "little":
        data.byteswap()
    return data


def finish(x):
    start = next(i for i, v in enumerate(x) if abs(v) > 1e-4)
    x = list(x[max(0, start - 4):])
    n = int(LENGTH_S * RATE)
    x = x[:n] + [0.0] * max(0, n - len(x))
    gain = PEAK / max(abs(v) for v in x)
    fade = int(FADE_S * RATE)
    rng = random.Random(7)
    out = array.array("h")
    for i, v in enumerate(x):
        if i >= n - fade:
            t = (n - 1 - i) / fade
            v *= 0.5 - 0.5 * math.cos(math.pi * t)
        dither = (rng.random() - rng.random()) / 32768
        out.append(max(-32768, min(32767, int(round((v * gain + dither) * 32767)))))
    return out.tobytes()


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=os.path.join(here, "..", "assets", "sound", "click"))
    ap.add_argument("--soundfont", default=DEFAULT_SF2)
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        for name, (key, velocity) in CLICKS.items():
            pcm = finish(render(key, velocity, args.soundfont, work))
            with wave.open(os.path.join(args.out, name + ".wav"), "wb") as w:
                w.setnchannels(1)
                w.setsampwidth(2)
                w.setframerate(RATE)
                w.writeframes(pcm)
            print(f"{name}.wav: key {key}")


if __name__ == "__main__":
    main()
