#pragma once
// Where the sung pitch is drawn over the singer's staff: its height by the
// same staff positions as the written notes (a pitch between two semitones
// lies between their places), across each measure as the play line crosses
// it. Runs of clearly pitched moments become strokes, each coloured by how
// near the written note it was.
#include "core/audio/singing/singalong.h"

#include <QPointF>
#include <vector>

enum class Clef;
class Part;

// The staff position (as a note's staffPosition: 0 is the bottom line's note) of a pitch
// given as a fractional MIDI number, for the clef. Between semitones it is interpolated.
double staffPositionOfMidi(double midi, Clef clef);

struct SungStroke {
    SungAccuracy accuracy = SungAccuracy::silent;
    std::vector<QPointF> points; // score canvas coordinates (x from the score's start)
};

// Two moments further apart than this (in ms of the straight timeline) are not joined.
inline constexpr double sungStrokeGapMs = 40;
// Nor are two moments further apart in pitch than this (semitones): a leap, or the tracker
// jumping an octave for an instant, is no glide to draw.
inline constexpr double sungStrokeLeap = 2;

// The strokes for the points of part (in the order heard). Silent moments and leaps break a stroke, and a
// change of colour starts a new one that begins where the last ended. Empty for a part without measures.
std::vector<SungStroke> sungStrokes(const Part &part, const std::vector<SungPoint> &points);

// The x (score canvas coordinates) of a point in its measure of part, as the play line crosses it.
double sungPointX(const Part &part, const SungPoint &point);
// The y (score canvas coordinates) of a sung pitch over part's staff: where a note head of that pitch has its middle.
double sungPointY(const Part &part, double midi);
