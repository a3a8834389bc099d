#!/usr/bin/env python3
# Writes the bundled example score (assets/scores/joyful-joyful.musicxml) from
# voices.py. Run check.py first; run this by hand and commit its output.
import os
from xml.sax.saxutils import escape
from voices import S, A, T, B, WORDS

TYPES = {1: ("eighth", 0), 2: ("quarter", 0), 3: ("quarter", 1), 4: ("half", 0), 8: ("whole", 0)}
KEY_SHARPS = {"F", "C"}  # D major

def syllables():
    out = []
    for w in WORDS.split():
        out.append(w)
    return out

def lyric_plan(words):
    # (text, syllabic) for each syllable: "Joy-" begins a word, "ful," ends it.
    plan, inside = [], False
    for w in words:
        cont = w.endswith("-")
        text = w.rstrip("-")
        if cont:
            syl = "middle" if inside else "begin"
        else:
            syl = "end" if inside else "single"
        plan.append((text, syl))
        inside = cont
    return plan

def note_xml(pitch, dur, lyric, beam, slur):
    step = pitch[0]
    alter = 1 if "#" in pitch else 0
    octave = int(pitch[-1])
    typ, dots = TYPES[dur]
    x = ["      <note>", "        <pitch>", f"          <step>{step}</step>"]
    if alter:
        x.append(f"          <alter>{alter}</alter>")
    x += [f"          <octave>{octave}</octave>", "        </pitch>",
          f"        <duration>{dur}</duration>", "        <voice>1</voice>", f"        <type>{typ}</type>"]
    x += ["        <dot/>"] * dots
    if alter and step not in KEY_SHARPS:
        x.append("        <accidental>sharp</accidental>")
    if beam:
        x.append(f'        <beam number="1">{beam}</beam>')
    if slur:
        x += ["        <notations>", f'          <slur type="{slur}" number="1"/>', "        </notations>"]
    if lyric:
        text, syl = lyric
        x += ['        <lyric number="1">', f"          <syllabic>{syl}</syllabic>",
              f"          <text>{escape(text)}</text>", "        </lyric>"]
    x.append("      </note>")
    return x

def part_xml(pid, voice, clef, plan):
    x = [f'  <part id="{pid}">']
    k = 0
    for mi, measure in enumerate(voice, start=1):
        x.append(f'    <measure number="{mi}">')
        if mi == 1:
            x += ["      <attributes>", "        <divisions>2</divisions>",
                  "        <key>", "          <fifths>2</fifths>", "          <mode>major</mode>", "        </key>",
                  "        <time>", "          <beats>4</beats>", "          <beat-type>4</beat-type>", "        </time>",
                  "        <clef>"] + [f"          {c}" for c in clef] + ["        </clef>", "      </attributes>",
                  '      <direction placement="above">', "        <direction-type>",
                  '          <metronome parentheses="no">', "            <beat-unit>quarter</beat-unit>",
                  "            <per-minute>96</per-minute>", "          </metronome>", "        </direction-type>",
                  '        <sound tempo="96"/>', "      </direction>"]
        i = 0
        while i < len(measure):
            p, d = measure[i]
            if d == 1 and i + 1 < len(measure) and measure[i + 1][1] == 1:
                # two eighths on one syllable: beamed and slurred, the word on the first
                x += note_xml(p, 1, plan[k], "begin", "start")
                x += note_xml(measure[i + 1][0], 1, None, "end", "stop")
                k += 1
                i += 2
                continue
            x += note_xml(p, d, plan[k], None, None)
            k += 1
            i += 1
        if mi == len(voice):
            x += ['      <barline location="right">', "        <bar-style>light-heavy</bar-style>", "      </barline>"]
        x.append("    </measure>")
    assert k == len(plan), (pid, k, len(plan))
    x.append("  </part>")
    return x

def main():
    plan = lyric_plan(syllables())
    parts = [("P1", "Soprano", "S.", S, ["<sign>G</sign>", "<line>2</line>"]),
             ("P2", "Alto", "A.", A, ["<sign>G</sign>", "<line>2</line>"]),
             ("P3", "Tenor", "T.", T, ["<sign>G</sign>", "<line>2</line>", "<clef-octave-change>-1</clef-octave-change>"]),
             ("P4", "Bass", "B.", B, ["<sign>F</sign>", "<line>4</line>"])]
    x = ['<?xml version="1.0" encoding="UTF-8"?>',
         '<!DOCTYPE score-partwise PUBLIC "-//Recordare//DTD MusicXML 3.1 Partwise//EN" "http://www.musicxml.org/dtds/partwise.dtd">',
         '<score-partwise version="3.1">',
         "  <work>", "    <work-title>Joyful, Joyful, We Adore Thee</work-title>", "  </work>",
         "  <identification>",
         '    <creator type="composer">Ludwig van Beethoven (1824), set for four voices by the Choir Trainer developers</creator>',
         '    <creator type="lyricist">Henry van Dyke (1907)</creator>',
         "    <rights>Public domain</rights>",
         "  </identification>",
         "  <part-list>"]
    for pid, name, abbr, _, _ in parts:
        x += [f'    <score-part id="{pid}">', f"      <part-name>{name}</part-name>",
              f"      <part-abbreviation>{abbr}</part-abbreviation>", "    </score-part>"]
    x.append("  </part-list>")
    for pid, name, _, voice, clef in parts:
        x += part_xml(pid, voice, clef, plan)
    x.append("</score-partwise>")
    out = os.path.join(os.path.dirname(__file__), "..", "..", "assets", "scores", "joyful-joyful.musicxml")
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(x) + "\n")
    print("wrote", os.path.normpath(out))

if __name__ == "__main__":
    main()
