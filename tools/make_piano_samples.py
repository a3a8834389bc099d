#!/usr/bin/env python3
"""Renders the 72 piano samples (C2 .. B7) into assets/sound/piano/.

Each note is played on the Acoustic Grand Piano (GM program 0) of Debian's
fluid-soundfont-gm through fluidsynth, then made mono, trimmed to its onset,
cut to a fixed length with a short fade-out, brought to one common loudness
and written as 16-bit PCM WAV at 44.1 kHz.

Loudness is matched on the K-weighted RMS of the attack window, so that low
notes, whose energy sits mostly below where the ear is sensitive, do not come
out louder than the treble. One common gain target is chosen so that no
sample needs to be limited: every peak stays below PEAK_CEILING.

Needs: fluidsynth, sox, fluid-soundfont-gm. Plain python3, no extra modules.
Usage: tools/make_piano_samples.py [--out DIR] [--soundfont SF2]
"""

import argparse
import array
import math
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

RATE = 44100
LENGTH_S = 4.0          # length of every sample
FADE_S = 0.30           # fade-out at the end of each sample
HOLD_S = 4.2            # key held this long, so the natural decay runs to the cut
RENDER_S = 4.6          # rendered length (release tail included)
VELOCITY = 100
ATTACK_WINDOW_S = (0.0, 0.40)   # window measured for loudness
TARGET_LUFS_LIKE = -20.0        # wanted K-weighted RMS (dB full scale)
PEAK_CEILING = 0.89             # about -1 dBFS
TUNING_TOLERANCE_CENTS = 5.0    # notes further off than this are bent into tune
LETTERS = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]
DEFAULT_SF2 = "/usr/share/sounds/sf2/FluidR3_GM.sf2"


def identity(midi):
    """Sample file identity of a MIDI key: C4 = 60 -> 'C4', 61 -> 'C4sharp'."""
    octave = midi // 12 - 1
    name = LETTERS[midi % 12]
    if name.endswith("#"):
        return f"{name[0]}{octave}sharp"
    return f"{name}{octave}"


def _varlen(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append((value & 0x7F) | 0x80)
        value >>= 7
    return bytes(reversed(out))


def midi_file(midi, hold_s, total_s, bend=8192):
    """A format-0 MIDI file that plays one key on the acoustic grand piano,
    bent by `bend` (8192 = none; the synth's range is two semitones)."""
    division = 480                # ticks per quarter; 120 bpm -> 960 ticks/s
    ticks_per_s = division * 2
    hold = int(round(hold_s * ticks_per_s))
    tail = int(round((total_s - hold_s) * ticks_per_s))
    track = b"".join([
        _varlen(0), bytes([0xC0, 0x00]),                  # program 0
        _varlen(0), bytes([0xB0, 0x07, 127]),             # channel volume
        _varlen(0), bytes([0xB0, 0x0A, 64]),              # pan centre
        _varlen(0), bytes([0xB0, 0x5B, 0]),               # no reverb send
        _varlen(0), bytes([0xB0, 0x5D, 0]),               # no chorus send
        _varlen(0), bytes([0xE0, bend & 0x7F, (bend >> 7) & 0x7F]),
        _varlen(0), bytes([0x90, midi, VELOCITY]),
        _varlen(hold), bytes([0x80, midi, 0]),
        # A harmless controller at the very end keeps the renderer running
        # through the release tail.
        _varlen(tail), bytes([0xB0, 0x40, 0]),
        _varlen(0), bytes([0xFF, 0x2F, 0x00]),
    ])
    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, division)
    return header + b"MTrk" + struct.pack(">I", len(track)) + track


def render(midi, sf2, workdir, bend=8192):
    """Renders one key; returns mono float samples."""
    mid = os.path.join(workdir, f"{midi}.mid")
    wav = os.path.join(workdir, f"{midi}.wav")
    raw = os.path.join(workdir, f"{midi}.f32")
    with open(mid, "wb") as f:
        f.write(midi_file(midi, HOLD_S, RENDER_S, bend))
    subprocess.run(["fluidsynth", "-n", "-i", "-q", "-R", "0", "-C", "0",
                    "-g", "0.5", "-r", str(RATE), "-O", "float", "-T", "wav",
                    "-F", wav, sf2, mid],
                   check=True, stdout=subprocess.DEVNULL)
    # sox does the stereo-to-mono mix and hands us raw 32-bit floats.
    subprocess.run(["sox", "-D", wav, "-t", "raw", "-e", "floating-point",
                    "-b", "32", "-L", "-c", "1", raw, "remix", "1,2"],
                   check=True)
    data = array.array("f")
    with open(raw, "rb") as f:
        data.frombytes(f.read())
    if sys.byteorder != "little":
        data.byteswap()
    for p in (mid, wav, raw):
        os.remove(p)
    return data


def trim_onset(x):
    """Drops the silence before the first audible sample."""
    threshold = 1e-4
    for i, v in enumerate(x):
        if abs(v) > threshold:
            return x[max(0, i - 8):]
    raise RuntimeError("rendered note is silent")


def _goertzel_power(x, freq):
    w = 2 * math.pi * freq / RATE
    coeff = 2 * math.cos(w)
    s1 = s2 = 0.0
    for v in x:
        s1, s2 = v + coeff * s1 - s2, s1
    return s1 * s1 + s2 * s2 - coeff * s1 * s2


def pitch_offset_cents(x, freq):
    """Where the fundamental lies, in cents from `freq`: the strongest spectral
    line within +-80 cents of it, on a Hann window after the attack."""
    start = int(0.12 * RATE)
    n = int(0.40 * RATE)
    seg = [x[start + i] * (0.5 - 0.5 * math.cos(2 * math.pi * i / n)) for i in range(n)]
    def best(lo, hi, step):
        c = lo
        top = None
        while c <= hi + 1e-9:
            power = _goertzel_power(seg, freq * 2 ** (c / 1200))
            if top is None or power > top[1]:
                top = (c, power)
            c += step
        return top[0]
    coarse = best(-80, 80, 4)
    return best(coarse - 4, coarse + 4, 0.5)


def _biquad(x, b0, b1, b2, a1, a2):
    y = [0.0] * len(x)
    x1 = x2 = y1 = y2 = 0.0
    for i, v in enumerate(x):
        out = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2
        x2, x1 = x1, v
        y2, y1 = y1, out
        y[i] = out
    return y


def k_weighted(x):
    """The two-stage K-weighting filter (high shelf, then high pass) at 44.1 kHz."""
    # Coefficients derived for 44.1 kHz from the analogue prototypes.
    fs = RATE
    # Stage 1: high shelf, +4 dB above ~1.7 kHz.
    f0, g, q = 1681.974450955533, 3.999843853973347, 0.7071752369554196
    k = math.tan(math.pi * f0 / fs)
    vh = 10 ** (g / 20)
    vb = vh ** 0.4996667741545416
    a0 = 1 + k / q + k * k
    s1 = ((vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0,
          (vh - vb * k / q + k * k) / a0, 2 * (k * k - 1) / a0,
          (1 - k / q + k * k) / a0)
    # Stage 2: high pass at ~38 Hz.
    f0, q = 38.13547087602444, 0.5003270373238773
    k = math.tan(math.pi * f0 / fs)
    a0 = 1 + k / q + k * k
    s2 = (1.0, -2.0, 1.0, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0)
    return _biquad(_biquad(x, *s1), *s2)


def loudness_db(x):
    a = int(ATTACK_WINDOW_S[0] * RATE)
    b = int(ATTACK_WINDOW_S[1] * RATE)
    # Filter from the start so the window sees a settled filter state.
    y = k_weighted(list(x[:b]))[a:b]
    ms = sum(v * v for v in y) / len(y)
    return 10 * math.log10(ms)


def finish(x, gain):
    """Cuts to length, fades out, applies gain; returns 16-bit PCM bytes."""
    n = int(LENGTH_S * RATE)
    x = list(x[:n]) + [0.0] * max(0, n - len(x))
    fade = int(FADE_S * RATE)
    rng = random.Random(7)
    out = array.array("h")
    for i, v in enumerate(x):
        if i >= n - fade:
            t = (n - 1 - i) / fade            # 1 -> 0
            v *= 0.5 - 0.5 * math.cos(math.pi * t)
        # TPDF dither, then round; the gain target keeps peaks below 1.
        s = v * gain * 32767.0 + (rng.random() - rng.random())
        out.append(max(-32768, min(32767, int(round(s)))))
    if sys.byteorder != "little":
        out.byteswap()
    return out.tobytes()


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=os.path.join(here, "..", "assets", "sound", "piano"))
    ap.add_argument("--soundfont", default=DEFAULT_SF2)
    args = ap.parse_args()

    for tool in ("fluidsynth", "sox"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is not installed")
    if not os.path.isfile(args.soundfont):
        sys.exit(f"sound font not found: {args.soundfont} (apt-get install fluid-soundfont-gm)")
    os.makedirs(args.out, exist_ok=True)

    keys = range(36, 108)                     # C2 .. B7
    notes = {}
    with tempfile.TemporaryDirectory() as work:
        for midi in keys:
            x = trim_onset(render(midi, args.soundfont, work))
            # The sound font's treble is stretched (its top notes sit some 25
            # cents sharp); a singer practising against it needs the plain
            # equal-tempered pitch, so off notes are rendered again, bent back.
            target = 440.0 * 2 ** ((midi - 69) / 12)
            off = pitch_offset_cents(x, target)
            if abs(off) > TUNING_TOLERANCE_CENTS:
                bend = 8192 - int(round(off / 200.0 * 8192))
                x = trim_onset(render(midi, args.soundfont, work, bend))
                after = pitch_offset_cents(x, target)
                print(f"retuned {identity(midi):8s} from {off:+.1f} to {after:+.1f} cents", flush=True)
            notes[midi] = (x, loudness_db(x), max(abs(v) for v in x[:int(LENGTH_S * RATE)]))
            print(f"rendered {identity(midi):8s} loudness {notes[midi][1]:6.1f} dB "
                  f"peak {notes[midi][2]:.3f}", flush=True)

    # One common loudness: as loud as TARGET asks, but never so loud that the
    # sample with the highest peak-to-loudness ratio would pass the ceiling.
    target = TARGET_LUFS_LIKE
    for x, lo, peak in notes.values():
        headroom = 20 * math.log10(PEAK_CEILING / peak) + lo
        target = min(target, headroom)
    print(f"common loudness {target:.1f} dB")

    for midi, (x, lo, peak) in notes.items():
        gain = 10 ** ((target - lo) / 20)
        path = os.path.join(args.out, identity(midi) + ".wav")
        with wave.open(path, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(finish(x, gain))
        print(f"wrote {path}  gain {20 * math.log10(gain):+.1f} dB  peak {peak * gain:.3f}")


if __name__ == "__main__":
    main()
