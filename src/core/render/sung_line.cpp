#include "core/render/sung_line.h"

#include "core/model/music_model.h"

#include <array>
#include <cmath>

namespace {

// The diatonic step of each semitone of the octave from C; a black key lies halfway between its neighbours.
constexpr std::array<double, 12> stepOfSemitone{0, 0.5, 1, 1.5, 2, 3, 3.5, 4, 4.5, 5, 5.5, 6};

// The BaseTone index (c1 = 0, seven to the octave) of a whole MIDI number.
double baseToneOf(int midi)
{
    const int octave = (midi >= 0 ? midi / 12 : (midi - 11) / 12) - 1; // MIDI 60 is C4
    const int semitone = midi - (octave + 1) * 12;
    return (octave - 1) * 7 + stepOfSemitone[size_t(semitone)];
}


} // namespace

double staffPositionOfMidi(double midi, Clef clef)
{
    const double below = std::floor(midi);
    const double part = midi - below;
    const double a = baseToneOf(int(below));
    const double b = baseToneOf(int(below) + 1);
    return a + part * (b - a) - clefOffset(clef);
}

double sungPointX(const Part &part, const SungPoint &point)
{
    const double left = part.measureStartPos(point.measureIndex);
    const double right = part.measureStartPos(point.measureIndex + 1);
    return left + point.fraction * (right - left);
}

double sungPointY(const Part &part, double midi)
{
    const Clef clef = part.partParameters ? part.partParameters->clef : Clef::treble;
    // A head's middle lies half a space above the y the layout gives the note (see the note glyph).
    return part.vertPos + (8 - staffPositionOfMidi(midi, clef)) * halfSpace;
}

std::vector<SungStroke> sungStrokes(const Part &part, const std::vector<SungPoint> &points)
{
    std::vector<SungStroke> strokes;
    if (part.measures.empty()) {
        return strokes;
    }
    const SungPoint *previous = nullptr;
    for (const SungPoint &p : points) {
        if (p.accuracy == SungAccuracy::silent || !p.clear || p.measureIndex < 0 ||
            p.measureIndex >= int(part.measures.size())) {
            previous = nullptr;
            continue;
        }
        const QPointF at(sungPointX(part, p), sungPointY(part, p.midi));
        const bool joined = previous && previous->round <= p.round &&
                            std::abs(p.scoreMs - previous->scoreMs) <= sungStrokeGapMs &&
                            p.scoreMs >= previous->scoreMs && std::abs(p.midi - previous->midi) <= sungStrokeLeap &&
                            !strokes.empty();
        if (!joined) {
            strokes.push_back({p.accuracy, {at}});
        } else if (strokes.back().accuracy != p.accuracy) {
            // The new colour starts where the last stroke ended, so the line has no gap.
            const QPointF last = strokes.back().points.back();
            strokes.push_back({p.accuracy, {last, at}});
        } else {
            strokes.back().points.push_back(at);
        }
        previous = &p;
    }
    return strokes;
}
