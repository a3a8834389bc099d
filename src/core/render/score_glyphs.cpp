/*
 * Draws the score's shapes onto a ScoreCanvas: noteheads, stems, flags, beams, slurs, ties,
 * wedges, fermatas, metronome marks and key signature positions. Every painter converts a note's
 * horPos to a canvas x by subtracting viewStart, so the same code serves any scroll position.
 * Flags and beams meet in paintFlagLevel: a note that belongs to a beam at a level gets no flag
 * there, and the whole beam, with its stems, is drawn once its end note is reached. Shapes that
 * need a turned frame wrap it in save and restore so the transform does not leak into later
 * drawing.
 */
#include "core/render/score_glyphs.h"

#include "core/base/logging.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace scorepaint {
// Thin black stroke for staff lines, wedges and the mini glyph's stem; the fill paints set width
// 0, which QPainterCanvas never uses because a fill is drawn without a pen.
const CanvasPaint _paint{Qt::black, false, 1.0};
const CanvasPaint _fillPaint{Qt::black, true, 0};
const CanvasPaint _whitePaint{Qt::white, true, 0};
const CanvasPaint _stemPaint{Qt::black, false, 1.5};
const CanvasPaint _paintHeavyLine{Qt::black, false, 2.0};
const CanvasPaint _slurPaint{Qt::black, false, 1.5};
} // namespace scorepaint

using namespace scorepaint;

namespace {

// The head is tilted by 20 degrees, reckoned with the rough pi the notehead
// shape was first drawn with; keeping it keeps every head where it was.
constexpr double noteheadRotation = -0.34904444444444443;

constexpr double staffLineDistance = 11;

struct FlagShape {
    double stemOffset;        // distance of the flag's start below the stem's end point
    double seg[3][4];         // control x, control y, end x, end y (relative to the start)
};

// Each shape's start lies stemOffset above the head for an up stem (y0 = hy - stemOffset * dir),
// so level 0 starts 34 px away, close to the 37 px stem end. Each further level starts 10 px
// nearer the head, which stacks the flags down the stem.
constexpr FlagShape flagShapes[3] = {
    {34, {{2.5, 3, 5, 5}, {10, 10, 9, 20}, {5, 4, 0, 7}}},
    {24, {{2.5, 3, 5, 5}, {9, 10, 8, 20}, {5, 4, 0, 7}}},
    {14, {{2.5, 3, 4, 5}, {8, 10, 7, 20}, {4, 4, 0, 7}}},
};

// Starts at the stem's x (hx + 6 * dir, as in _paintStem) and adds three quadratic segments. Only
// y is flipped by dir; x offsets are always added, so the flag always points right. Example at
// level 0, dir 1, hx 100, hy 50, scale 1: the start is (106, 16) and the first segment ends at
// (111, 21).
void fillFlag(ScoreCanvas &canvas, int level, int dir, double hx, double hy, double scale)
{
    const FlagShape &f = flagShapes[level];
    const double x0 = hx + 6 * scale * dir;
    const double y0 = hy - f.stemOffset * scale * dir;
    QPainterPath path(QPointF(x0, y0));
    for (const auto &s : f.seg) {
        path.quadTo(x0 + s[0] * scale, y0 + s[1] * scale * dir, x0 + s[2] * scale, y0 + s[3] * scale * dir);
    }
    path.closeSubpath();
    canvas.drawPath(path, _fillPaint);
}

// level selects both the flag shape and the caller's beam part, so a note can have a beam at one
// level and a flag at another. Middle and start beam parts draw nothing.
void paintFlagLevel(ScoreCanvas &canvas, const Note &note, const BeamPart *beamPart, int level, int dir,
                    double hx, double hy, double viewStart)
{
    if (beamPart) {
        // A beam is drawn once, with all its stems, when its last note is drawn.
        if (beamPart->beamType == BeamType::end) {
            const Part *part = note.part();
            if (part) {
                paintBeam(canvas, *part, beamPart->beamId, dir, viewStart);
            }
        }
        return;
    }
    fillFlag(canvas, level, dir, hx, hy, 1.0);
}

// Only the first and last parts' notes are used; parts in between do not shape the curve. The end
// offset h grows with the part number k: over with k 1 gives -13, under gives 1. The bulge g is an
// eighth of the span, clamped to 12..60, so a 200 px span gives 25 and a 40 px span gives 12.
void paintCurve(ScoreCanvas &canvas, const std::vector<SlurOrTiePart *> &parts, const QString &orientation,
                double viewStart)
{
    if (parts.empty() || !parts.front()->note || !parts.back()->note) {
        return;
    }
    const Note &first = *parts.front()->note;
    const Note &last = *parts.back()->note;
    const double x1 = first.horPos - viewStart + 9;
    const double x2 = last.horPos - viewStart + 9;
    const double y1 = first.vertPos;
    const double y2 = last.vertPos;
    const bool over = orientation == QLatin1String("over");
    const int k = parts.front()->number;
    const double h = over ? -(11 + 2 * k) : 2 * k - 1;
    const double g = std::clamp(std::trunc((x2 - x1) / 8), 12.0, 60.0);
    const double cy = (y1 + h + y2 + h) / 2 + (over ? -g : g);
    QPainterPath path(QPointF(x1, y1 + h));
    path.quadTo((x1 + x2) / 2, cy, x2, y2 + h);
    canvas.drawPath(path, _slurPaint);
}

} // namespace

// ---------------------------------------------------------------- signatures

std::vector<SignatureAccidental> getScaleSignature(Clef clef, Scale scale)
{
    using B = BaseTone;
    // Treble positions; the tenor clef reads an octave lower (seven steps) and
    // the bass clef is given on its own, as its flats and sharps wrap differently.
    struct Key {
        Scale scale;
        Accidental accidental;
        std::vector<B> treble, bass;
    };
    // Each scale appears once, in the order its accidentals are written. A scale missing from the
    // table, such as C major, gives an empty signature.
    static const std::vector<Key> keys = {
        {Scale::gMajor, Accidental::sharp, {B::f5}, {B::f3}},
        {Scale::dMajor, Accidental::sharp, {B::f5, B::c5}, {B::f3, B::c3}},
        {Scale::aMajor, Accidental::sharp, {B::f5, B::c5, B::g5}, {B::f3, B::c3, B::g3}},
        {Scale::eMajor, Accidental::sharp, {B::f5, B::c5, B::g5, B::d5}, {B::f3, B::c3, B::g3, B::d3}},
        {Scale::bMajor, Accidental::sharp, {B::f5, B::c5, B::g5, B::d5, B::a4}, {B::f3, B::c3, B::g3, B::d3, B::a3}},
        {Scale::fMajor, Accidental::flat, {B::b4}, {B::b2}},
        {Scale::aSharpMajor, Accidental::flat, {B::b4, B::e5}, {B::b2, B::e3}},
        {Scale::dSharpMajor, Accidental::flat, {B::b4, B::e5, B::a4}, {B::b2, B::e3, B::a2}},
        {Scale::gSharpMajor, Accidental::flat, {B::b4, B::e5, B::a4, B::d5}, {B::b2, B::e3, B::a2, B::d3}},
        {Scale::cSharpMajor, Accidental::flat, {B::b4, B::e5, B::a4, B::d5, B::g4},
         {B::b2, B::e3, B::a2, B::d3, B::g3}},
        {Scale::fSharpMajor, Accidental::flat, {B::b4, B::e5, B::a4, B::d5, B::g4, B::c5},
         {B::b2, B::e3, B::a2, B::d3, B::g3, B::c3}},
    };
    std::vector<SignatureAccidental> out;
    for (const Key &k : keys) {
        if (k.scale != scale) {
            continue;
        }
        // Any clef other than bass and trebleTenor uses the treble positions unchanged.
        if (clef == Clef::bass) {
            for (B b : k.bass) {
                out.push_back({b, k.accidental});
            }
        } else {
            for (B b : k.treble) {
                const int shift = clef == Clef::trebleTenor ? 7 : 0;
                out.push_back({static_cast<B>(static_cast<int>(b) - shift), k.accidental});
            }
        }
    }
    return out;
}

// Ten pixels per signature on top of a fixed 80, so three signatures give 110.
double widthClefAndSignatures(const Score &score)
{
    return 10.0 * score.nbrSignatures() + 40 + 5 + 30 + 5;
}

// ---------------------------------------------------------------- primitives

namespace scorepaint {

void _placeText(ScoreCanvas &canvas, const QString &text, const CanvasTextStyle &style, double x, double y)
{
    // Every placed text gets the same 700 px limit, whatever its length.
    canvas.drawText(text, style, x, y, 700);
}

void _drawStaffLines(ScoreCanvas &canvas, double x1, double top, double x2)
{
    for (int k = 0; k < 5; ++k) {
        const double y = top + staffLineDistance * k;
        canvas.drawLine(QPointF(x1, y), QPointF(x2, y), _paint);
    }
}

void _verticalLine(ScoreCanvas &canvas, const CanvasPaint &paint, double x, double y, double length)
{
    canvas.drawLine(QPointF(x, y), QPointF(x, y + length), paint);
}

// Always 22 px long, running to the right of x.
void _horisontalLine(ScoreCanvas &canvas, const CanvasPaint &paint, double x, double y)
{
    canvas.drawLine(QPointF(x, y), QPointF(x + 22, y), paint);
}

// Height comes before width here, unlike QRectF's own argument order. A null image draws nothing.
void _placeStretchedImage(ScoreCanvas &canvas, const QImage &image, double left, double top, double height,
                          double width)
{
    if (image.isNull()) {
        return;
    }
    canvas.drawImage(image, QRectF(left, top, width, height));
}

// Translating before rotating turns the oval about the head's centre. c scales it from a 12 by 9
// oval. For whole and half notes a 9 by 5 white oval is filled on top, leaving a black ring.
static void notehead(ScoreCanvas &canvas, NoteType noteType, double hx, double hy, double c)
{
    canvas.save();
    canvas.translate(hx, hy);
    canvas.rotate(noteheadRotation);
    canvas.drawOval(QRectF(-6 * c, -4.5 * c, 12 * c, 9 * c), _fillPaint);
    if (noteType == NoteType::whole || noteType == NoteType::half) {
        canvas.drawOval(QRectF(-4.5 * c, -2.5 * c, 9 * c, 5 * c), _whitePaint);
    }
    canvas.restore();
}

void _paintNotehead(ScoreCanvas &canvas, NoteType noteType, double hx, double hy)
{
    notehead(canvas, noteType, hx, hy, 1.0);
}

// The stem stands 6 px right of the head for dir 1 and 6 px left for dir -1, running 37 px away
// from the head on the side dir points to.
void _paintStem(ScoreCanvas &canvas, int dir, double hx, double hy)
{
    canvas.drawLine(QPointF(hx + 6 * dir, hy), QPointF(hx + 6 * dir, hy - 37 * dir), _stemPaint);
}

// length is subtracted as given, without dir, so the caller picks its sign: a positive length
// rises, a negative one falls.
void _paintChordStem(ScoreCanvas &canvas, int dir, double hx, double hy, double length)
{
    canvas.drawLine(QPointF(hx + 6 * dir, hy), QPointF(hx + 6 * dir, hy - length), _stemPaint);
}

void _paintNoteFlag(ScoreCanvas &canvas, const Note &note, int dir, double hx, double hy, double viewStart)
{
    paintFlagLevel(canvas, note, note.beamPart1, 0, dir, hx, hy, viewStart);
}

void _paintNoteFlag2(ScoreCanvas &canvas, const Note &note, int dir, double hx, double hy, double viewStart)
{
    paintFlagLevel(canvas, note, note.beamPart2, 1, dir, hx, hy, viewStart);
}

void _paintNoteFlag3(ScoreCanvas &canvas, const Note &note, int dir, double hx, double hy, double viewStart)
{
    paintFlagLevel(canvas, note, note.beamPart3, 2, dir, hx, hy, viewStart);
}

// The head sits 10 right of and 6 above (x, y), and the stem always rises with the thin paint.
// Whole notes stop at the head, halves and quarters at the stem. Eighths get one flag, 16ths two,
// and every other type three.
void _noteMiniGlyph(ScoreCanvas &canvas, NoteType noteType, double x, double y, double c)
{
    const double hx = x + 10;
    const double hy = y - 6;
    notehead(canvas, noteType, hx, hy, c);
    if (noteType == NoteType::whole) {
        return;
    }
    canvas.drawLine(QPointF(hx + 6 * c, hy), QPointF(hx + 6 * c, hy - 37 * c), _paint);
    if (noteType == NoteType::half || noteType == NoteType::quarter) {
        return;
    }
    fillFlag(canvas, 0, 1, hx, hy, c);
    if (noteType != NoteType::eighth) {
        fillFlag(canvas, 1, 1, hx, hy, c);
        if (noteType != NoteType::a16th) {
            fillFlag(canvas, 2, 1, hx, hy, c);
        }
    }
}

namespace {

// The music font's fermatas (its code points for them).
constexpr char16_t fermataAbove = 0xE4C0;
constexpr char16_t fermataBelow = 0xE4C1;
// Width of the fermata at the staff's size (2.4 of its spaces).
constexpr double fermataWidth = 26;
// Where a text line's baseline lies below its top, as a share of the size (the letters' font).
constexpr double baselineShare = 0.928;

} // namespace

void _fermataGlyph(ScoreCanvas &canvas, double x, double y, bool below)
{
    // drawText takes the text's top, so subtracting baselineShare * size puts the baseline at y.
    // With a size of 20 the top would lie 18.56 above y. Half the width is subtracted to centre
    // the glyph on x.
    const CanvasTextStyle &style = ScoreTextStyles::musicSymbol;
    // The glyph stands on its baseline (above) or hangs from it (below).
    canvas.drawText(QString(QChar(below ? fermataBelow : fermataAbove)), style, x - fermataWidth / 2,
                    y - baselineShare * style.size, 60);
}

void _metronomeMark(ScoreCanvas &canvas, int beatUnit, bool dotted, double perMinute, double x, double top)
{
    NoteType type = NoteType::quarter;
    // Beat units other than 1, 2, 8 and 16 fall back to a quarter note.
    switch (beatUnit) {
    case 1: type = NoteType::whole; break;
    case 2: type = NoteType::half; break;
    case 8: type = NoteType::eighth; break;
    case 16: type = NoteType::a16th; break;
    default: break;
    }
    // The same small note as the mark at the start of the score, its head on the text's baseline.
    _noteMiniGlyph(canvas, type, x, top + 20, 0.5);
    double textX = x + 17;
    if (dotted) {
        canvas.drawOval(QRectF(x + 17, top + 12, 3, 3), _fillPaint);
        textX += 5;
    }
    // Whole values print without decimals, so 120.0 gives "= 120" and 92.5 gives "= 92.5".
    const QString number = perMinute == std::floor(perMinute) ? QString::number(qint64(perMinute))
                                                               : QString::number(perMinute, 'g', 6);
    canvas.drawText(QStringLiteral("= ") + number, ScoreTextStyles::tempoNumber, textX, top, 700);
}

} // namespace scorepaint

void paintBeam(ScoreCanvas &canvas, const Part &part, int beamId, int dir, double viewStart)
{
    const auto it = part.beams.find(beamId);
    // A beam that is missing, null or empty is logged and skipped.
    if (it == part.beams.end() || !it->second || it->second->parts.empty()) {
        logLine(QStringLiteral("paintBeam: no beam %1 in part %2").arg(beamId).arg(part.partIndex));
        return;
    }
    const Beam &beam = *it->second;
    const BeamPart &first = *beam.parts.front();
    const BeamPart &last = *beam.parts.back();
    if (!first.note || !last.note) {
        return;
    }
    const double vs = viewStart;
    const int level = beam.beamNumber;
    // This gives 16 for dir 1 and 4 for dir -1.
    const double g = 6 * dir + 10;
    // The second line lies 7 px from the main one towards the heads, a third 5 px further.
    const double o = level <= 1 ? 0 : 7 + 5 * (level - 2);
    // Example at level 2 with dir 1: o is 7, h is 1 and t is 2, so the band runs from ys + 1 to ys
    // + 3, thinner than the 4 px primary line.
    const double h = o * dir - 6;
    const double t = (level <= 1 ? 4 : 2) * dir;
    const double xs = first.note->horPos - vs;
    const double xe = last.note->horPos - vs;
    const double ys = first.vertPos;
    const double ye = last.vertPos;
    // The band is a straight quadrilateral between the first and last beam parts' vertPos, so
    // every line of a beam keeps the same slope.
    QPainterPath path(QPointF(xs + g, ys + h));
    path.lineTo(xe + g, ye + h);
    path.lineTo(xe + g, ye + t + h);
    path.lineTo(xs + g, ys + t + h);
    path.closeSubpath();
    canvas.drawPath(path, _fillPaint);
    // Only the primary beam draws stems, and each runs from its beam part's height to its own
    // note. This makes the stems of the inner notes reach the sloped beam.
    if (level <= 1) {
        for (const BeamPart *p : beam.parts) {
            if (!p || !p->note) {
                continue;
            }
            const double x = p->note->horPos - vs + g;
            canvas.drawLine(QPointF(x, p->vertPos - 6), QPointF(x, p->note->vertPos - 6), _stemPaint);
        }
    }
}

void paintSlur(ScoreCanvas &canvas, const Part &part, int slurId, double viewStart)
{
    const auto it = part.slurs.find(slurId);
    // A missing or null slur is logged and skipped. Ties do the same below and share paintCurve.
    if (it == part.slurs.end() || !it->second) {
        logLine(QStringLiteral("paintSlur: no slur %1 in part %2").arg(slurId).arg(part.partIndex));
        return;
    }
    paintCurve(canvas, it->second->parts, it->second->orientation, viewStart);
}

void paintTie(ScoreCanvas &canvas, const Part &part, int tieId, double viewStart)
{
    const auto it = part.ties.find(tieId);
    if (it == part.ties.end() || !it->second) {
        logLine(QStringLiteral("paintTie: no tie %1 in part %2").arg(tieId).arg(part.partIndex));
        return;
    }
    paintCurve(canvas, it->second->parts, it->second->orientation, viewStart);
}

void paintWedge(ScoreCanvas &canvas, const Part &part)
{
    const Score *score = part.score();
    const double distance = score ? score->distanceBetweenParts : 0;
    // The wedge's centre line lies 20 px above the top of this part's staff. Without a score, the
    // parts are stacked with no gap.
    const double y0 = topMargin + part.partIndex * (staffHeight + distance) - 20;
    double xp, xo;
    // xp is where the two lines meet, and xo is the open end, 10 px tall (y0 ± 5). A crescendo
    // opens towards its end, and any other type opens towards its start. Example: a crescendo from
    // 100 to 300 meets at 105 and opens at 295.
    if (part.wedgeStart.type == QLatin1String("crescendo")) {
        xp = part.wedgeStart.horPos + 5;
        xo = part.wedgeEnd.horPos - 5;
    } else {
        xo = part.wedgeStart.horPos + 5;
        xp = part.wedgeEnd.horPos - 5;
    }
    canvas.drawLine(QPointF(xo, y0 + 5), QPointF(xp, y0), _paint);
    canvas.drawLine(QPointF(xp, y0), QPointF(xo, y0 - 5), _paint);
}

namespace {

// The note value nearest to a length in eighths (dots taken off first).
std::optional<NoteType> typeByLength(const Note &note)
{
    // Divisions come from the part's parameters, with the score tempo's as a fallback. A note
    // without divisions or duration has no length type.
    int divisions = note.partParameters ? note.partParameters->divisions : 0;
    if (divisions <= 0 && note.scoreTempo) {
        divisions = note.scoreTempo->divisions;
    }
    if (divisions <= 0 || note.duration <= 0) {
        return std::nullopt;
    }
    // eighths is 2 * duration / divisions. Example: with divisions 4, a dotted duration of 6 gives
    // 3, which becomes 2 once the dot is taken off.
    double eighths = 2.0 * note.duration / divisions;
    if (note.isDotted) {
        eighths /= 1.5;
    }
    static const NoteType types[] = {NoteType::whole, NoteType::half,  NoteType::quarter, NoteType::eighth,
                                     NoteType::a16th, NoteType::a32th, NoteType::a64th};
    int best = 0;
    double bestDistance = 1e9;
    // Distances are taken in log2, so lengths are compared by ratio: a length twice or half
    // another is 1 away. The strict < keeps the earlier, longer type on a tie. types and
    // noteLengthList must stay in the same order.
    for (int i = 0; i < 7; ++i) {
        const double d = std::abs(std::log2(eighths) - std::log2(noteLengthList[size_t(i)]));
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return types[best];
}

} // namespace

NoteType drawnNoteType(const Note &note)
{
    const bool known = note.noteType != NoteType::nul && note.noteType != NoteType::unknown;
    // A sounding note with a type that has a glyph is drawn as written, without checking its
    // length.
    if (known && !note.isRest) {
        return note.noteType;
    }
    const std::optional<NoteType> byLength = typeByLength(note);
    if (!known) {
        // No glyph for this written type (breves and longer, 128ths): the
        // nearest value by length, and a whole note for the long ones.
        return byLength.value_or(NoteType::whole);
    }
    // A rest written without a type (a whole-measure rest, as many editors
    // write it) is read as a quarter; show the rest its length says instead.
    if (byLength && std::abs(std::log2(noteLength(note.noteType)) - std::log2(noteLength(*byLength))) > 1.5) {
        return *byLength;
    }
    return note.noteType;
}
