#pragma once
// The accidentals the note sheet draws. A staff is read against the key signature drawn
// at the start of the part and against any accidental earlier in the measure on the same
// line or space; a note whose pitch differs from what the staff would make of it gets
// the sign that says so, whether or not the file writes one. So a score that changes key
// in the middle (drawn with the key it starts in), or a file that writes no <accidental>
// elements at all, still shows the notes as they sound. What the file writes is drawn
// as it stands (a reminder sign included).
#include "core/model/music_model.h"

// The alteration (-1, 0 or 1) the drawn key signature of scale gives to step (0 C .. 6 B).
int keyAlteration(Scale scale, int step);

// Sets shownAccidental of every note of part: nul for rests, unpitched notes, a note tied
// over the bar line, and wherever the staff already says the pitch.
void settleShownAccidentals(Part &part);
