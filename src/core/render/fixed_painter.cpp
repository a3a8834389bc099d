#include "core/render/fixed_painter.h"

#include <QFont>
#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

using namespace scorepaint;

namespace {
// Width of a one-line text as the canvas sets it (letters come from the sans font behind the music font).
double textWidth(const QString &text, const CanvasTextStyle &style)
{
    // Measured with the fonts it is drawn with: before the score font is registered the
    // fallback sets the same letters wider.
    ensureScoreFont();
    QFont font(scoreFontFamily);
    font.setFamilies({scoreFontFamily, QStringLiteral("DejaVu Sans")});
    font.setPixelSize(std::max(1, int(std::lround(style.size))));
    font.setBold(style.bold);
    font.setItalic(style.italic);
    return QFontMetricsF(font).horizontalAdvance(text);
}
} // namespace

ScoreNoScrollPartPainter::ScoreNoScrollPartPainter(Score &s, const PreloadedCanvasElements &images)
    : score(s), preloadedCanvasElements(images)
{
}

double ScoreNoScrollPartPainter::_top(int partIndex) const
{
    return topMargin + partIndex * (staffHeight + score.distanceBetweenParts);
}

double &ScoreNoScrollPartPainter::_x(const Part &part)
{
    const size_t i = size_t(std::max(0, part.partIndex));
    if (i >= partHorPos.size()) {
        partHorPos.resize(i + 1, 0.0);
    }
    return partHorPos[i];
}

const QImage &ScoreNoScrollPartPainter::_parantheseImage() const
{
    static const QImage none;
    const size_t n = score.parts.size();
    if (n <= 1) {
        return none;
    }
    return n == 2 ? preloadedCanvasElements.imgGrandstaff : preloadedCanvasElements.imgCombinedStaff;
}

void ScoreNoScrollPartPainter::paint(ScoreCanvas &canvas, QSizeF size)
{
    _canvas = &canvas;
    const int n = int(score.parts.size());
    partHorPos.assign(size_t(n), 0.0);
    _placeStretchedImage(canvas, _parantheseImage(), 0, 25, score.heightSystemParanthese(n), 10);
    if (n > 0) {
        _verticalLine(canvas, _paint, 10, topMargin, score.heightSystemLine(n));
    }
    _placeSpeedSignature();
    for (int i = 0; i < n; ++i) {
        const Part &part = *score.parts[size_t(i)];
        const PartCurrentParameters *pp = part.partParameters ? part.partParameters : part.ownParameters.get();
        const Clef clef = pp ? pp->clef : Clef::treble;
        const Scale scale = pp ? pp->scale : Scale::cMajor;
        partHorPos[size_t(i)] += 10;
        const std::vector<SignatureAccidental> signature = getScaleSignature(clef, scale);
        _drawStaffLines(canvas, partHorPos[size_t(i)], _top(i), size.width());
        partHorPos[size_t(i)] += 35;
        _placeClef(i, part);
        for (const SignatureAccidental &a : signature) {
            _placeSignatureAccidental(part, a);
        }
        partHorPos[size_t(i)] += 5;
        _placeInstrumentName(part);
        _placeTimeSignature(part);
    }
    _canvas = nullptr;
}

void ScoreNoScrollPartPainter::_placeSpeedSignature()
{
    const ScoreTempo &par = score.tempo();
    NoteType type;
    switch (par.beatUnit) {
    case 0:
        return;
    case 1:
        type = NoteType::whole;
        break;
    case 2:
        type = NoteType::half;
        break;
    case 8:
        type = NoteType::eighth;
        break;
    case 16:
        type = NoteType::a16th;
        break;
    default:
        type = NoteType::quarter;
        break;
    }
    if (par.perMinute <= 0) {
        // Only a sound tempo was given: there is no metronome mark to show.
        return;
    }
    _noteMiniGlyph(*_canvas, type, 50, 30, 0.5);
    _placeText(*_canvas, QString::number(par.perMinute), ScoreTextStyles::tempoNumber, 67, 10);
}

void ScoreNoScrollPartPainter::_placeClef(int partIndex, const Part &part)
{
    const PartCurrentParameters *pp = part.partParameters ? part.partParameters : part.ownParameters.get();
    const double top = _top(partIndex);
    if (pp && pp->clef == Clef::bass) {
        _placeStretchedImage(*_canvas, _baseClefImage(), 10, top - 2, 37, 30);
    } else {
        _placeStretchedImage(*_canvas, _trebleClefImage(), 10, top - 20, 87, 30);
        // The treble clef read an octave lower (the tenor's) carries its 8 under the tail;
        // one read an octave higher carries it over the top.
        if (pp && pp->clef == Clef::trebleTenor) {
            _placeText(*_canvas, QStringLiteral("8"), ScoreTextStyles::clefOctave, 20, top + 66);
        } else if (pp && pp->clefOctaveChange > 0) {
            _placeText(*_canvas, QStringLiteral("8"), ScoreTextStyles::clefOctave, 24, top - 28);
        }
    }
}

void ScoreNoScrollPartPainter::_placeSignatureAccidental(const Part &part, const SignatureAccidental &accidental)
{
    const PartCurrentParameters *pp = part.partParameters ? part.partParameters : part.ownParameters.get();
    const Clef clef = pp ? pp->clef : Clef::treble;
    const int s = static_cast<int>(accidental.baseTone) - clefOffset(clef);
    const double y = _top(part.partIndex) + (9 - s) * halfSpace;
    double &x = _x(part);
    if (accidental.accidental == Accidental::sharp) {
        x += 11;
        _placeStretchedImage(*_canvas, _sharpImage(), x - 11, y - 20, 27, 11);
    } else {
        x += 9;
        _placeStretchedImage(*_canvas, _flatImage(), x - 9, y - 27, 28, 9);
    }
}

void ScoreNoScrollPartPainter::_placeInstrumentName(const Part &part)
{
    if (part.voiceName.isEmpty()) {
        return;
    }
    // A name wider than the room right of the clef ("Contratenor", "Cantus II",
    // or "Soprano" beside a key without accidentals) would be cut off at the
    // column's edge, and two "Cantus" could not be told apart: it moves left as
    // far as the clef's tail allows and, if need be, is set smaller (down to 7
    // px). A name that fits is drawn where it always was.
    const double top = _top(part.partIndex) + 50;
    const double right = widthClefAndSignatures(score) - 1;
    const double leftmost = 35;
    CanvasTextStyle style = ScoreTextStyles::voiceName;
    if (greySilentVoices && !part.soundIconColumn.active()) {
        // A voice that does not sound is named in grey, so the singer sees at once what is heard.
        style.color = 0xff9e9e9e;
    }
    double width = textWidth(part.voiceName, style);
    if (47 + width <= right) {
        _placeText(*_canvas, part.voiceName, style, 47, top);
        return;
    }
    while (leftmost + width > right && style.size > 7) {
        style.size -= 1;
        width = textWidth(part.voiceName, style);
    }
    _placeText(*_canvas, part.voiceName, style, std::max(leftmost, right - width), top);
}

void ScoreNoScrollPartPainter::_placeTimeSignature(const Part &part)
{
    double &x = _x(part);
    x += 30;
    const ScoreTempo &par = score.tempo();
    if (par.beats > 0) {
        const double top = _top(part.partIndex);
        _placeText(*_canvas, QString::number(par.beats), ScoreTextStyles::initialTimeSignature, x - 30, top - 10);
        _placeText(*_canvas, QString::number(par.beatType), ScoreTextStyles::initialTimeSignature, x - 30,
                   top + 15);
    }
}
