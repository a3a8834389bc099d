/*
 * Paints a music score onto a ScoreCanvas: the images it stretches into place, the primitive glyph
 * and line helpers, and two painters built on both. PreloadedCanvasElements loads the score images
 * from the bundle, one per event-loop turn or all at once through loadNow; any image still absent
 * is simply skipped by _placeStretchedImage. ScoreScrollPartPainter draws the scrolling measures
 * of every part for a horizontal span, shifting each element's score position left by the window's
 * current view start. ScoreNoScrollPartPainter draws the fixed left column of bracket, clefs, key
 * signatures, instrument names, tempo and initial time signature. The scrolling painter's drawing
 * steps reach the canvas only through _canvas, which is set only while paint or paintSpan runs.
 */
#include "core/render/score_canvas.h"

#include "core/base/logging.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QImageReader>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

namespace scorepaint {
// Outline paint of one unit, used for staff lines, thin barlines, ledger lines, wedges and ending
// brackets.
const CanvasPaint _paint{Qt::black, false, 1.0};
// Filled paint for solid shapes: noteheads, flags, beams.
const CanvasPaint _fillPaint{Qt::black, true, 0};
// White fill that hollows out whole and half noteheads and blanks the ground behind ending
// numbers.
const CanvasPaint _whitePaint{Qt::white, true, 0};
// Stems, and the stems a beam draws for its notes, are thicker than staff lines.
const CanvasPaint _stemPaint{Qt::black, false, 1.5};
// Heavy strokes of double and final barlines.
const CanvasPaint _paintHeavyLine{Qt::black, false, 2.0};
const CanvasPaint _slurPaint{Qt::black, false, 1.5};
} // namespace scorepaint

using namespace scorepaint;

namespace {

// The head is tilted by 20 degrees, reckoned with the rough pi the notehead
// shape was first drawn with; keeping it keeps every head where it was.
constexpr double noteheadRotation = -0.34904444444444443;

// Gap in pixels between neighbouring staff lines, so the five lines of a staff span 44 pixels.
constexpr double staffLineDistance = 11;

// Outline of one flag, drawn as three quadratic curves from a start point on the stem.
struct FlagShape {
    // The stem ends 37 px from the head, so a flag of level 0 starts 3 px short of that end.
    double stemOffset;        // distance of the flag's start below the stem's end point
    // Each row is one QPainterPath::quadTo; the y values are multiplied by the stem direction so
    // the same outline serves both stem directions.
    double seg[3][4];         // control x, control y, end x, end y (relative to the start)
};

// One shape per flag level, indexed by the level (0 = eighth, 1 = sixteenth, 2 = thirty-second);
// stemOffset falls by 10 per level, so each further flag sits 10 px further down the stem.
constexpr FlagShape flagShapes[3] = {
    {34, {{2.5, 3, 5, 5}, {10, 10, 9, 20}, {5, 4, 0, 7}}},
    {24, {{2.5, 3, 5, 5}, {9, 10, 8, 20}, {5, 4, 0, 7}}},
    {14, {{2.5, 3, 4, 5}, {8, 10, 7, 20}, {4, 4, 0, 7}}},
};

// level must be 0, 1 or 2, since it indexes flagShapes unchecked; dir is +1 for a stem up and -1
// for a stem down, and scale shrinks the shape for mini glyphs.
void fillFlag(ScoreCanvas &canvas, int level, int dir, double hx, double hy, double scale)
{
    const FlagShape &f = flagShapes[level];
    // The stem runs 6 px right of the head centre for an up stem and 6 px left for a down stem, so
    // the flag starts on it.
    const double x0 = hx + 6 * scale * dir;
    // Example: level 0, dir +1, scale 1, hy 100 gives y0 = 66, just below the stem end at 63.
    const double y0 = hy - f.stemOffset * scale * dir;
    QPainterPath path(QPointF(x0, y0));
    for (const auto &s : f.seg) {
        path.quadTo(x0 + s[0] * scale, y0 + s[1] * scale * dir, x0 + s[2] * scale, y0 + s[3] * scale * dir);
    }
    // Closing the path lets the fill cover the area between the curves and the stem.
    path.closeSubpath();
    canvas.drawPath(path, _fillPaint);
}

// Draws one flag level of a note, or, when the note belongs to a beam at that level, nothing but
// the beam.
void paintFlagLevel(ScoreCanvas &canvas, const Note &note, const BeamPart *beamPart, int level, int dir,
                    double hx, double hy, double viewStart)
{
    // A beamed note never gets a flag at this level, even when the beam itself cannot be drawn.
    if (beamPart) {
        // A beam is drawn once, with all its stems, when its last note is drawn.
        if (beamPart->beamType == BeamType::end) {
            // A note without a part cannot look up its beam, so the beam is left out.
            const Part *part = note.part();
            if (part) {
                paintBeam(canvas, *part, beamPart->beamId, dir, viewStart);
            }
        }
        return;
    }
    fillFlag(canvas, level, dir, hx, hy, 1.0);
}

// Shared by slurs and ties: a single quadratic curve from the first part's note to the last part's
// note.
void paintCurve(ScoreCanvas &canvas, const std::vector<SlurOrTiePart *> &parts, const QString &orientation,
                double viewStart)
{
    // Without both end notes there is nothing to anchor the curve to, so nothing is drawn.
    if (parts.empty() || !parts.front()->note || !parts.back()->note) {
        return;
    }
    const Note &first = *parts.front()->note;
    const Note &last = *parts.back()->note;
    // The 9 px shift moves both ends from the note's left edge towards the head centre.
    const double x1 = first.horPos - viewStart + 9;
    const double x2 = last.horPos - viewStart + 9;
    const double y1 = first.vertPos;
    const double y2 = last.vertPos;
    const bool over = orientation == QLatin1String("over");
    // The number of the first part pushes curves with higher numbers further from the heads, so
    // two curves on one note do not overlap.
    const int k = parts.front()->number;
    // Example: number 1 gives h = -13 for a curve above and +1 for a curve below.
    const double h = over ? -(11 + 2 * k) : 2 * k - 1;
    // The bulge grows by one pixel per 8 px of span and is held between 12 and 60: a span of 160
    // px gives a bulge of 20.
    const double g = std::clamp(std::trunc((x2 - x1) / 8), 12.0, 60.0);
    // The control point lies the bulge beyond the midpoint of the two shifted ends, upward for
    // "over" and downward otherwise.
    const double cy = (y1 + h + y2 + h) / 2 + (over ? -g : g);
    QPainterPath path(QPointF(x1, y1 + h));
    path.quadTo((x1 + x2) / 2, cy, x2, y2 + h);
    canvas.drawPath(path, _slurPaint);
}

// Prefers the shared parameters a part points to and falls back to the ones it owns; the result
// can be null when it has neither.
PartCurrentParameters *parametersOf(Part &part)
{
    return part.partParameters ? part.partParameters : part.ownParameters.get();
}

} // namespace

// ---------------------------------------------------------------- images

PreloadedCanvasElements::PreloadedCanvasElements(bool startLoading, QObject *parent) : QObject(parent)
{
    // With false, nothing loads until initPreloadedCanvasElements or loadNow is called.
    if (startLoading) {
        initPreloadedCanvasElements();
    }
}

// Maps an index to the image member it fills and, when path is given, writes the bundle path of
// that image into it.
QImage *PreloadedCanvasElements::_slot(int index, QString *path)
{
    // A pointer to member lets one static table serve every instance.
    struct Entry {
        QImage PreloadedCanvasElements::*field;
        const char *name;
    };
    // The order of this table is the load order, and its length ends both loading loops.
    static const Entry table[] = {
        {&PreloadedCanvasElements::imgGrandstaff, "grandstaff"},
        {&PreloadedCanvasElements::imgCombinedStaff, "combinedstaff"},
        {&PreloadedCanvasElements::imgTrebleclef, "trebleclef"},
        {&PreloadedCanvasElements::imgBaseclef, "baseclef"},
        {&PreloadedCanvasElements::imgFlat, "flat"},
        {&PreloadedCanvasElements::imgSharp, "sharp"},
        {&PreloadedCanvasElements::imgFlat2, "flat2"},
        {&PreloadedCanvasElements::imgSharp2, "sharp2"},
        {&PreloadedCanvasElements::imgNatural, "natural"},
        {&PreloadedCanvasElements::imgRest1, "rest1"},
        {&PreloadedCanvasElements::imgRest2, "rest2"},
        {&PreloadedCanvasElements::imgRest4, "rest4"},
        {&PreloadedCanvasElements::imgRest8, "rest8"},
        {&PreloadedCanvasElements::imgRest16, "rest16"},
        {&PreloadedCanvasElements::imgRest32, "rest32"},
        {&PreloadedCanvasElements::imgRest64, "rest64"},
        {&PreloadedCanvasElements::imgDot, "dot"},
        {&PreloadedCanvasElements::imgRepeat, "repeat"},
        {&PreloadedCanvasElements::imgUnknown, "unknown"},
    };
    // Past the end returns null, which _loadStep reads as "done" and loadNow as the loop's stop.
    if (index < 0 || index >= int(std::size(table))) {
        return nullptr;
    }
    if (path) {
        *path = QStringLiteral(":/assets/images/score/%1.png").arg(QLatin1String(table[index].name));
    }
    // Applies the member pointer to this instance, so the caller writes straight into the member.
    return &(this->*(table[index].field));
}

// Throws rather than returning a null image, so both callers can tell a failed load and log it.
QImage PreloadedCanvasElements::_loadImage(const QString &path)
{
    QFile file(path);
    // A missing bundle entry fails here with the QFile error text.
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(QStringLiteral("_loadImage: %1 : %2").arg(path, file.errorString()).toStdString());
    }
    QImageReader reader(&file);
    // Only the first frame is read, even from a file that holds several.
    QImage image = reader.read(); // the first frame
    // A file that opens but does not decode fails here with the reader's error text.
    if (image.isNull()) {
        throw std::runtime_error(
            QStringLiteral("_loadImage: %1 : %2").arg(path, reader.errorString()).toStdString());
    }
    return image;
}

// Starts the chain of load steps without waiting for it; each step runs on a later turn of the
// event loop.
void PreloadedCanvasElements::initPreloadedCanvasElements()
{
    // A call while a chain is running is ignored, so at most one chain runs at a time.
    if (loading) {
        return;
    }
    loading = true;
    // A restarted chain reports unfinished until it ends again.
    finished = false;
    // A zero-delay single shot defers the first step to the event loop, so the constructor returns
    // before any file is read.
    QTimer::singleShot(0, this, [this] { _loadStep(0); });
}

// Loads the image at index and schedules the next index, so each load takes one event-loop turn.
void PreloadedCanvasElements::_loadStep(int index)
{
    QString path;
    QImage *slot = _slot(index, &path);
    // The index has run past the table: every image has been tried without a failure.
    if (!slot) {
        loading = false;
        finished = true;
        emit loadingFinished(true);
        return;
    }
    // An image that is already present, for instance from loadNow, is kept and not read again.
    if (slot->isNull()) {
        try {
            *slot = _loadImage(path);
            // Lets listeners repaint as each image arrives.
            emit imageLoaded();
        } catch (const std::exception &e) {
            // The images after a failed one stay absent; they are simply not drawn.
            logLine(QStringLiteral("initPreloadedCanvasElements : ") + QString::fromUtf8(e.what()));
            // Ends the chain at the first failure; the later images are not tried.
            loading = false;
            finished = true;
            emit loadingFinished(false);
            return;
        }
    }
    // The timer is bound to this object, so a pending step is dropped when the object is
    // destroyed.
    QTimer::singleShot(0, this, [this, index] { _loadStep(index + 1); });
}

// Reads, synchronously, every image still missing; unlike the chain, a failure does not stop it
// from trying the rest.
bool PreloadedCanvasElements::loadNow()
{
    bool ok = true;
    QString path;
    // The loop ends when _slot returns null past the table's end.
    for (int i = 0; QImage *slot = _slot(i, &path); ++i) {
        if (!slot->isNull()) {
            continue;
        }
        try {
            *slot = _loadImage(path);
        } catch (const std::exception &e) {
            logLine(QStringLiteral("initPreloadedCanvasElements : ") + QString::fromUtf8(e.what()));
            // Keeps going after a failure but reports it through the return value.
            ok = false;
        }
    }
    return ok;
}

// ---------------------------------------------------------------- signatures

std::vector<SignatureAccidental> getScaleSignature(Clef clef, Scale scale)
{
    using B = BaseTone;
    // Treble positions; the tenor clef reads an octave lower (seven steps) and
    // the bass clef is given on its own, as its flats and sharps wrap differently.
    struct Key {
        // Each scale appears at most once in the table, so at most one entry adds accidentals.
        Scale scale;
        Accidental accidental;
        // Listed in the order the accidentals are drawn from left to right.
        std::vector<B> treble, bass;
    };
    // Scales missing from the table (C major among them) give an empty signature.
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
    // Example: D major on a tenor clef gives the treble tones f5 and c5, each moved down seven
    // steps, both as sharps.
    std::vector<SignatureAccidental> out;
    for (const Key &k : keys) {
        if (k.scale != scale) {
            continue;
        }
        // Every clef other than bass, including a clef the table has no column for, uses the
        // treble positions.
        if (clef == Clef::bass) {
            for (B b : k.bass) {
                out.push_back({b, k.accidental});
            }
        } else {
            for (B b : k.treble) {
                // Seven diatonic steps are one octave, which assumes BaseTone counts one per
                // diatonic step.
                const int shift = clef == Clef::trebleTenor ? 7 : 0;
                out.push_back({static_cast<B>(static_cast<int>(b) - shift), k.accidental});
            }
        }
    }
    return out;
}

double widthClefAndSignatures(const Score &score)
{
    // Ten pixels for each signature accidental plus 80 for the clef and the margins around it; two
    // accidentals give 100.
    return 10.0 * score.nbrSignatures() + 40 + 5 + 30 + 5;
}

// ---------------------------------------------------------------- primitives

namespace {
// Width of a one-line text as the canvas sets it (letters come from the sans font behind the music font).
double textWidth(const QString &text, const CanvasTextStyle &style)
{
    // The pixel size is rounded and never below 1, so a tiny style still measures.
    QFont font(scoreFontFamily);
    // The family list lets letters missing from the music font come from the sans font, just as
    // they are drawn.
    font.setFamilies({scoreFontFamily, QStringLiteral("DejaVu Sans")});
    font.setPixelSize(std::max(1, int(std::lround(style.size))));
    font.setBold(style.bold);
    font.setItalic(style.italic);
    return QFontMetricsF(font).horizontalAdvance(text);
}
} // namespace

namespace scorepaint {

void _placeText(ScoreCanvas &canvas, const QString &text, const CanvasTextStyle &style, double x, double y)
{
    canvas.drawText(text, style, x, y, 700);
}

void _drawStaffLines(ScoreCanvas &canvas, double x1, double top, double x2)
{
    // Five lines, one staffLineDistance apart, starting at top.
    for (int k = 0; k < 5; ++k) {
        const double y = top + staffLineDistance * k;
        canvas.drawLine(QPointF(x1, y), QPointF(x2, y), _paint);
    }
}

void _verticalLine(ScoreCanvas &canvas, const CanvasPaint &paint, double x, double y, double length)
{
    canvas.drawLine(QPointF(x, y), QPointF(x, y + length), paint);
}

// A ledger line of fixed length 22 that starts at x.
void _horisontalLine(ScoreCanvas &canvas, const CanvasPaint &paint, double x, double y)
{
    canvas.drawLine(QPointF(x, y), QPointF(x + 22, y), paint);
}

// Argument order is height before width; a null image (not loaded, or failed) draws nothing.
void _placeStretchedImage(ScoreCanvas &canvas, const QImage &image, double left, double top, double height,
                          double width)
{
    if (image.isNull()) {
        return;
    }
    canvas.drawImage(image, QRectF(left, top, width, height));
}

// Draws a notehead of size scale c around (hx, hy); the transform is saved and restored so the
// rotation does not leak into later drawing.
static void notehead(ScoreCanvas &canvas, NoteType noteType, double hx, double hy, double c)
{
    canvas.save();
    canvas.translate(hx, hy);
    canvas.rotate(noteheadRotation);
    // A filled ellipse of 12 by 9 at c = 1, centred on the head point.
    canvas.drawOval(QRectF(-6 * c, -4.5 * c, 12 * c, 9 * c), _fillPaint);
    if (noteType == NoteType::whole || noteType == NoteType::half) {
        // A smaller white ellipse inside makes the head of whole and half notes hollow.
        canvas.drawOval(QRectF(-4.5 * c, -2.5 * c, 9 * c, 5 * c), _whitePaint);
    }
    canvas.restore();
}

void _paintNotehead(ScoreCanvas &canvas, NoteType noteType, double hx, double hy)
{
    notehead(canvas, noteType, hx, hy, 1.0);
}

void _paintStem(ScoreCanvas &canvas, int dir, double hx, double hy)
{
    // Stems have a fixed length of 37 px, going up for dir +1 and down for dir -1.
    canvas.drawLine(QPointF(hx + 6 * dir, hy), QPointF(hx + 6 * dir, hy - 37 * dir), _stemPaint);
}

// Length is subtracted whatever the direction, so a chord member passes its own distance to the
// previous chord note.
void _paintChordStem(ScoreCanvas &canvas, int dir, double hx, double hy, double length)
{
    canvas.drawLine(QPointF(hx + 6 * dir, hy), QPointF(hx + 6 * dir, hy - length), _stemPaint);
}

void _paintNoteFlag(ScoreCanvas &canvas, const Note &note, int dir, double hx, double hy, double viewStart)
{
    // Each helper passes its own beam part and flag level: a note can be beamed at one level and
    // flagged at another.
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

// Draws a small note with its stem always up and thin, for grace notes and the tempo mark; x and y
// are placed the same way as a full note.
void _noteMiniGlyph(ScoreCanvas &canvas, NoteType noteType, double x, double y, double c)
{
    const double hx = x + 10;
    const double hy = y - 6;
    notehead(canvas, noteType, hx, hy, c);
    // A whole note has only a head.
    if (noteType == NoteType::whole) {
        return;
    }
    canvas.drawLine(QPointF(hx + 6 * c, hy), QPointF(hx + 6 * c, hy - 37 * c), _paint);
    if (noteType == NoteType::half || noteType == NoteType::quarter) {
        return;
    }
    // Flags are added level by level: an eighth gets one, a sixteenth two, anything shorter three.
    fillFlag(canvas, 0, 1, hx, hy, c);
    if (noteType != NoteType::eighth) {
        fillFlag(canvas, 1, 1, hx, hy, c);
        if (noteType != NoteType::a16th) {
            fillFlag(canvas, 2, 1, hx, hy, c);
        }
    }
}

} // namespace scorepaint

// Draws one beam line of a part between the first and the last of its notes; only the first line
// also draws the stems of all the beam's notes.
void paintBeam(ScoreCanvas &canvas, const Part &part, int beamId, int dir, double viewStart)
{
    const auto it = part.beams.find(beamId);
    // A missing beam is logged and skipped, so one bad reference does not stop the painting.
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
    // The x shift to the stem: 16 for stems up (head offset 10 plus 6) and 4 for stems down (10
    // minus 6), matching the stem drawn by _paintStem.
    const double g = 6 * dir + 10;
    // The second line lies 7 px from the main one towards the heads, a third 5 px further.
    const double o = level <= 1 ? 0 : 7 + 5 * (level - 2);
    // Example: level 2 with stems up gives o = 7 and h = 1; level 3 gives o = 12.
    const double h = o * dir - 6;
    // The first line is 4 px thick and the others 2, signed by dir so they thicken towards the
    // heads.
    const double t = (level <= 1 ? 4 : 2) * dir;
    const double xs = first.note->horPos - vs;
    const double xe = last.note->horPos - vs;
    // The beam ends take their height from the beam parts, not from the notes.
    const double ys = first.vertPos;
    const double ye = last.vertPos;
    QPainterPath path(QPointF(xs + g, ys + h));
    path.lineTo(xe + g, ye + h);
    path.lineTo(xe + g, ye + t + h);
    path.lineTo(xs + g, ys + t + h);
    path.closeSubpath();
    canvas.drawPath(path, _fillPaint);
    if (level <= 1) {
        // Each stem runs from its beam part's height to its own note's height, both taken 6 px up.
        for (const BeamPart *p : beam.parts) {
            if (!p || !p->note) {
                continue;
            }
            const double x = p->note->horPos - vs + g;
            canvas.drawLine(QPointF(x, p->vertPos - 6), QPointF(x, p->note->vertPos - 6), _stemPaint);
        }
    }
}

// Looks the slur up by id in its part and draws it; an unknown id is logged and nothing is drawn.
void paintSlur(ScoreCanvas &canvas, const Part &part, int slurId, double viewStart)
{
    const auto it = part.slurs.find(slurId);
    if (it == part.slurs.end() || !it->second) {
        logLine(QStringLiteral("paintSlur: no slur %1 in part %2").arg(slurId).arg(part.partIndex));
        return;
    }
    paintCurve(canvas, it->second->parts, it->second->orientation, viewStart);
}

// Same as paintSlur, but for the part's ties.
void paintTie(ScoreCanvas &canvas, const Part &part, int tieId, double viewStart)
{
    const auto it = part.ties.find(tieId);
    if (it == part.ties.end() || !it->second) {
        logLine(QStringLiteral("paintTie: no tie %1 in part %2").arg(tieId).arg(part.partIndex));
        return;
    }
    paintCurve(canvas, it->second->parts, it->second->orientation, viewStart);
}

// Draws the open angle of a crescendo or diminuendo from the part's recorded start and end, 20 px
// above its staff.
void paintWedge(ScoreCanvas &canvas, const Part &part)
{
    const Score *score = part.score();
    // A part without a score uses no distance between parts, so each staff top is then only
    // topMargin plus its own height times the index.
    const double distance = score ? score->distanceBetweenParts : 0;
    const double y0 = topMargin + part.partIndex * (staffHeight + distance) - 20;
    double xp, xo;
    // xp is the closed tip: at the start for a crescendo, at the end otherwise; both ends are
    // pulled 5 px inwards.
    if (part.wedgeStart.type == QLatin1String("crescendo")) {
        xp = part.wedgeStart.horPos + 5;
        xo = part.wedgeEnd.horPos - 5;
    } else {
        xo = part.wedgeStart.horPos + 5;
        xp = part.wedgeEnd.horPos - 5;
    }
    // Two strokes meet at the tip and open 5 px above and below at the other end.
    canvas.drawLine(QPointF(xo, y0 + 5), QPointF(xp, y0), _paint);
    canvas.drawLine(QPointF(xp, y0), QPointF(xo, y0 - 5), _paint);
}

namespace {

// The note value nearest to a length in eighths (dots taken off first).
std::optional<NoteType> typeByLength(const Note &note)
{
    // The note's own divisions per quarter are used first, then the score's; without either no
    // length can be worked out.
    int divisions = note.partParameters ? note.partParameters->divisions : 0;
    if (divisions <= 0 && note.scoreTempo) {
        divisions = note.scoreTempo->divisions;
    }
    if (divisions <= 0 || note.duration <= 0) {
        return std::nullopt;
    }
    // Two eighths per quarter: a duration of 3 at 2 divisions is 3 eighths, and a dot takes it
    // down to 2.
    double eighths = 2.0 * note.duration / divisions;
    if (note.isDotted) {
        eighths /= 1.5;
    }
    static const NoteType types[] = {NoteType::whole, NoteType::half,  NoteType::quarter, NoteType::eighth,
                                     NoteType::a16th, NoteType::a32th, NoteType::a64th};
    int best = 0;
    double bestDistance = 1e9;
    for (int i = 0; i < 7; ++i) {
        // Distances are compared in log2, so the nearest value is the one with the closest ratio,
        // not the closest difference.
        const double d = std::abs(std::log2(eighths) - std::log2(noteLengthList[size_t(i)]));
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return types[best];
}

} // namespace

// Chooses the note value whose glyph is drawn: the written type for notes, or a type worked out
// from the length when the written one is missing or, for a rest, too far from the length.
NoteType drawnNoteType(const Note &note)
{
    // nul and unknown are the types that have no glyph of their own.
    const bool known = note.noteType != NoteType::nul && note.noteType != NoteType::unknown;
    // Sounding notes with a known type always keep it.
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

// ---------------------------------------------------------------- scroll painter

ScoreScrollPartPainter::ScoreScrollPartPainter(Score &s, const PreloadedCanvasElements &images)
    : score(s), preloadedCanvasElements(images), window(s)
{
}

double ScoreScrollPartPainter::_top(int partIndex) const
{
    // Each part's staff sits one staff height plus the score's distance between parts below the
    // one before it.
    return topMargin + partIndex * (staffHeight + score.distanceBetweenParts);
}

double ScoreScrollPartPainter::_viewStart() const
{
    // Positions in the score are turned into canvas positions by subtracting this.
    return window.currentViewStartPosition();
}

// Sets every part's current time signature to the one in force before firstMeasure, starting from
// the score's tempo signature and taking each later attributes entry that gives both numbers.
void ScoreScrollPartPainter::_seedTimeSignatures(int firstMeasure)
{
    // A change of time signature is shown where it happens. The signature in
    // force where the painting begins is the last one given before it, so a
    // paint never depends on what an earlier paint of another stretch left behind.
    const ScoreTempo &par = score.tempo();
    for (auto &part : score.parts) {
        PartCurrentParameters *pp = parametersOf(*part);
        // A part without parameters has nothing to seed and is left alone.
        if (!pp) {
            continue;
        }
        int beats = par.beats;
        int beatType = par.beatType;
        // Bounded by the part's measure count, so a part shorter than firstMeasure reads all of
        // its measures.
        const int end = std::min<int>(firstMeasure, int(part->measures.size()));
        for (int j = 0; j < end; ++j) {
            const Attributes *a = part->measures[size_t(j)]->attributes.get();
            if (a && a->beats > 0 && a->beatType > 0) {
                beats = a->beats;
                beatType = a->beatType;
            }
        }
        pp->setTimeSignature(beats, beatType);
    }
}

void ScoreScrollPartPainter::paint(ScoreCanvas &canvas, QSizeF size)
{
    // Paints the span from 0 to the canvas width.
    paintSpan(canvas, 0, size.width());
}

// Returns the first and last measure indices of a part worth drawing for the span x0..x1, or {0,
// -1} when there are none.
std::pair<int, int> ScoreScrollPartPainter::measuresNear(const Part &part, double x0, double x1) const
{
    const Viewport &par = window;
    const int first = std::max(0, par.viewStartMeasureIndex);
    // The window's measure range is clamped to the part's measures.
    const int last = std::min<int>(par.viewEndMeasureIndex, int(part.measures.size()) - 1);
    if (first > last) {
        return {0, -1};
    }
    // Slurs and ties are drawn with their last note, texts and lyrics run to the
    // right of their note, and a lyric is moved along by the one before it: the
    // measures a little outside the span are drawn too, and the canvas clips.
    const double vs = _viewStart();
    const double from = x0 + vs - spanMargin;
    const double to = x1 + vs + spanMargin;
    const auto begin = part.measures.begin();
    // Both searches assume the measures are sorted by position; lo is the first measure ending at
    // or after from.
    auto lo = std::partition_point(begin + first, begin + last + 1,
                                   [from](const auto &m) { return m->endHorPos < from; });
    // hi is the first measure starting after to.
    auto hi = std::partition_point(lo, begin + last + 1, [to](const auto &m) { return m->horPos <= to; });
    // One measure before lo and the one at hi are added. Example: starts 0, 100, 200, 300, ends
    // 100, 200, 300, 400, from 150 and to 250 give lo 1 and hi 3, so measures 0 to 3, each clamped
    // to the window's range.
    const int a = std::max(first, int(lo - begin) - 1);
    const int b = std::min(last, int(hi - begin));
    return {a, b};
}

// Paints the measures of every part that fall near the span x0..x1; the time signatures are seeded
// before any part is drawn because _placeAttribute compares with and updates them.
void ScoreScrollPartPainter::paintSpan(ScoreCanvas &canvas, double x0, double x1)
{
    _canvas = &canvas;
    // Stays at the int maximum when no part has a measure to draw, and then seeding starts from
    // measure 0.
    int firstPainted = std::numeric_limits<int>::max();
    std::vector<std::pair<int, int>> spans;
    spans.reserve(score.parts.size());
    for (auto &partPtr : score.parts) {
        spans.push_back(measuresNear(*partPtr, x0, x1));
        if (spans.back().first <= spans.back().second) {
            firstPainted = std::min(firstPainted, spans.back().first);
        }
    }
    // Seeding from the earliest painted measure of any part keeps each paint independent of the
    // stretch painted before.
    _seedTimeSignatures(firstPainted == std::numeric_limits<int>::max() ? 0 : firstPainted);
    for (size_t i = 0; i < score.parts.size(); ++i) {
        Part &part = *score.parts[i];
        const double top = _top(part.partIndex);
        // Staff lines cover the whole span even where no measure is drawn.
        _drawStaffLines(canvas, x0, top, x1);
        // Lyric placement restarts for each part, so syllables are only pushed apart within one
        // part.
        previousLyricEnd = 0;
        nextLyricEnd = 0;
        // Lyrics go below the staff, past the room the score keeps above the staves.
        lyricsTop = top + staffHeight + score.maxSpaceAbove;
        for (int j = spans[i].first; j <= spans[i].second; ++j) {
            _placeMeasureContent(part, *part.measures[size_t(j)]);
        }
        // Ending brackets belong only above the first part.
        if (i == 0) {
            _placeEndings(spans[i].first, spans[i].second);
        }
    }
    // Cleared so that the drawing steps cannot touch the canvas between paints.
    _canvas = nullptr;
}

// Draws a measure's notes, then its directions, then a time signature change, then its barline; an
// exception is logged and drops only the rest of this measure.
void ScoreScrollPartPainter::_placeMeasureContent(Part &part, Measure &measure)
{
    try {
        for (auto &note : measure.notes) {
            // Notes come before directions, so a wedge stop sees its start recorded in the same
            // pass when both are in order.
            _placeNote(part, *note);
        }
        for (auto &direction : measure.directions) {
            _placeDirection(part, *direction);
        }
        if (measure.attributes) {
            _placeAttribute(part, measure, *measure.attributes);
        }
        _barline(part.partIndex, measure, measure.endHorPos - _viewStart());
    } catch (const std::exception &e) {
        logLine(QStringLiteral("_placeMeasureContent part: %1 measure: %2 error: %3")
                    .arg(part.partIndex)
                    .arg(measure.numberValue)
                    .arg(QString::fromUtf8(e.what())));
    }
}

// Draws one note by its kind: a full note with slurs, ties, accidental, dot, ledger lines and
// lyrics; a grace note as a small glyph; a rest only when it has a duration.
void ScoreScrollPartPainter::_placeNote(Part &part, Note &note)
{
    const double x = note.horPos - _viewStart();
    const double y = note.vertPos;
    if (!note.isRest && !note.isGrace) {
        _noteGlyph(note, x, y);
        // Slurs and ties are drawn from their stopping note, so each is drawn once and only after
        // all its notes are placed.
        if (note.slurPart1 && note.slurPart1->type == QLatin1String("stop")) {
            paintSlur(*_canvas, part, note.slurPart1->id, _viewStart());
        }
        if (note.slurPart2 && note.slurPart2->type == QLatin1String("stop")) {
            paintSlur(*_canvas, part, note.slurPart2->id, _viewStart());
        }
        if (note.tieStopPart) {
            paintTie(*_canvas, part, note.tieStopPart->id, _viewStart());
        }
        if (note.accidental != Accidental::nul) {
            _accidentalGlyph(note.accidental, x, y);
        }
        if (note.isDotted) {
            _noteDot(note.staffPosition, x, y);
        }
        // Staff positions from -1 to 9 lie on or between the five lines; others need ledger lines.
        if (note.staffPosition > 9 || note.staffPosition < -1) {
            _extraStafflines(part.partIndex, note.staffPosition, x);
        }
        // The end reached by the previous note's lyrics becomes the limit for this note's lyrics.
        previousLyricEnd = nextLyricEnd;
        // In a repeated passage the verse of this pass is drawn dark and the others light.
        int verse = 0;
        // The pass is looked up only when there are several verses and a play order is set.
        if (note.lyrics.size() > 1 && verseEmphasis.order) {
            const Measure *m = note.measure();
            verse = m ? verseEmphasis.verseOf(m->indexInPart) : 0;
            // A pass beyond the note's verses falls back to 0, which draws every verse dark.
            if (verse > int(note.lyrics.size())) {
                verse = 0;
            }
        }
        for (size_t k = 0; k < note.lyrics.size(); ++k) {
            const QString &text = note.lyrics[k].text;
            // Verse 0 draws all dark; otherwise only the verse whose number is the pass is dark.
            const CanvasTextStyle &style =
                verse == 0 || int(k) + 1 == verse ? ScoreTextStyles::lyrics : ScoreTextStyles::lyricsAside;
            // Each further verse line sits 13 px lower.
            _placeText(*_canvas, text, style, _getPosLyrics(text, x, note.width), lyricsTop + 13.0 * double(k));
        }
    } else if (!note.isRest) {
        _noteMiniGlyph(*_canvas, drawnNoteType(note), x, y, 0.65);
        if (note.accidental != Accidental::nul) {
            _accidentalMiniGlyph(*_canvas, note.accidental, x, y);
        }
    } else if (note.duration > 0) {
        _restGlyph(note, x);
    }
}

// Draws head, stem and flags of a full note, or head and chord stem of a note joined to a previous
// chord note.
void ScoreScrollPartPainter::_noteGlyph(const Note &note, double x, double y)
{
    const double hx = x + 10;
    const double hy = y - 6;
    const NoteType type = drawnNoteType(note);
    _paintNotehead(*_canvas, type, hx, hy);
    if (type == NoteType::whole) {
        return;
    }
    if (note.chordPrevious) {
        // A chord note draws its stem up to the previous chord note's head and no flags; the flags
        // come with the chord's first note.
        _paintChordStem(*_canvas, note.stemDirection, hx, hy, note.vertPos - note.chordPrevious->vertPos);
        return;
    }
    // A note beamed at the first level gets its stem from paintBeam instead.
    if (!note.beamPart1) {
        _paintStem(*_canvas, note.stemDirection, hx, hy);
    }
    if (type == NoteType::half || type == NoteType::quarter) {
        return;
    }
    // The flag helpers draw a beam in place of a flag at any beamed level.
    _paintNoteFlag(*_canvas, note, note.stemDirection, hx, hy, _viewStart());
    if (type != NoteType::eighth) {
        _paintNoteFlag2(*_canvas, note, note.stemDirection, hx, hy, _viewStart());
        if (type != NoteType::a16th) {
            _paintNoteFlag3(*_canvas, note, note.stemDirection, hx, hy, _viewStart());
        }
    }
}

// Sharps, flats and naturals have their own images; any other accidental gets the unknown image.
void ScoreScrollPartPainter::_accidentalGlyph(Accidental accidental, double x, double y)
{
    const PreloadedCanvasElements &img = preloadedCanvasElements;
    switch (accidental) {
    case Accidental::sharp:
        _placeStretchedImage(*_canvas, img.imgSharp, x - 9, y - 20, 27, 11);
        break;
    case Accidental::flat:
        _placeStretchedImage(*_canvas, img.imgFlat, x - 6, y - 27, 28, 9);
        break;
    case Accidental::natural:
        _placeStretchedImage(*_canvas, img.imgNatural, x - 6, y - 19, 25, 7);
        break;
    default:
        _placeStretchedImage(*_canvas, img.imgUnknown, x - 9, y - 27, 28, 9);
        break;
    }
}

// The accidental scaled by 0.65, the grace-note size: 27 times 0.65 is 17.55.
void ScoreScrollPartPainter::_accidentalMiniGlyph(ScoreCanvas &canvas, Accidental accidental, double x, double y)
{
    const PreloadedCanvasElements &img = preloadedCanvasElements;
    switch (accidental) {
    case Accidental::sharp:
        _placeStretchedImage(canvas, img.imgSharp, x - 5.85, y - 13, 17.55, 7.15);
        break;
    case Accidental::flat:
        _placeStretchedImage(canvas, img.imgFlat, x - 5.85, y - 17.55, 18.2, 5.85);
        break;
    case Accidental::natural:
        _placeStretchedImage(canvas, img.imgNatural, x - 3.9, y - 12.35, 16.25, 4.55);
        break;
    default:
        _placeStretchedImage(canvas, img.imgUnknown, x - 5.85, y - 17.55, 18.2, 5.85);
        break;
    }
}

// Positions are counted in half spaces, so odd positions lie between lines; this also holds for
// negative positions, as -1 % 2 is -1.
void ScoreScrollPartPainter::_noteDot(int staffPosition, double x, double y)
{
    // A dot on a line moves up into the space above it.
    const bool onSpace = staffPosition % 2 != 0;
    _placeStretchedImage(*_canvas, preloadedCanvasElements.imgDot, x + 19, y - (onSpace ? 8.5 : 12.5), 4.5, 4.5);
}

void ScoreScrollPartPainter::_extraStafflines(int partIndex, int staffPosition, double x)
{
    // b is the bottom of the staff; ledger lines below are one or two line gaps under it.
    const double b = _top(partIndex) + staffHeight;
    const double lx = x - 1;
    // Position -2 or lower gets one ledger line below, -4 or lower a second.
    if (staffPosition < -1) {
        _horisontalLine(*_canvas, _paint, lx, b + 11);
    }
    if (staffPosition < -3) {
        _horisontalLine(*_canvas, _paint, lx, b + 22);
    }
    // Position 10 or higher gets one ledger line above, 12 or higher a second.
    if (staffPosition > 9) {
        _horisontalLine(*_canvas, _paint, lx, b - 55);
    }
    if (staffPosition > 11) {
        _horisontalLine(*_canvas, _paint, lx, b - 66);
    }
}

// Rests are centred in the note's width; the vertical offset and image size depend on the drawn
// type.
void ScoreScrollPartPainter::_restGlyph(const Note &note, double x)
{
    const double left = x + note.width / 2 - 8;
    const double y = note.vertPos;
    const PreloadedCanvasElements &img = preloadedCanvasElements;
    switch (drawnNoteType(note)) {
    case NoteType::whole:
        _placeStretchedImage(*_canvas, img.imgRest1, left, y - 7, 5, 15);
        break;
    case NoteType::half:
        _placeStretchedImage(*_canvas, img.imgRest2, left, y - 9, 6, 15);
        break;
    case NoteType::quarter:
        _placeStretchedImage(*_canvas, img.imgRest4, left, y - 15, 28, 10);
        break;
    case NoteType::eighth:
        _placeStretchedImage(*_canvas, img.imgRest8, left, y - 9, 20, 12);
        break;
    case NoteType::a16th:
        _placeStretchedImage(*_canvas, img.imgRest16, left, y - 15, 28, 9);
        break;
    case NoteType::a32th:
        _placeStretchedImage(*_canvas, img.imgRest32, left, y - 15, 28, 9);
        break;
    case NoteType::a64th:
        _placeStretchedImage(*_canvas, img.imgRest64, left, y - 15, 28, 9);
        break;
    default:
        _placeStretchedImage(*_canvas, img.imgUnknown, left - 9, y - 27, 28, 9);
        break;
    }
}

// Returns the x for a lyric syllable and records how far it reaches, shifting it left or right so
// it does not run into the previous note's lyrics.
double ScoreScrollPartPainter::_getPosLyrics(const QString &text, double x, double width)
{
    // Five pixels a character is close enough to keep syllables apart.
    const double w = 5.0 * text.size();
    // A syllable narrower than the note starts at the note.
    if (w < width) {
        setNextEndLyrics(x + w);
        return x;
    }
    // A wider one is first tried flush with the note's right edge, less 5 px.
    const double a = x + width - w - 5;
    // A position left of the canvas edge is drawn at 0, and its end is not recorded.
    if (a < 0) {
        return 0;
    }
    if (a > previousLyricEnd) {
        setNextEndLyrics(a + w);
        return a;
    }
    // Example: 8 characters (40 px) on a 30 px note at x 100 give a = 85; if the previous lyrics
    // reach 90, the syllable goes to 100 and its end is recorded as 140.
    setNextEndLyrics(previousLyricEnd + 10 + w);
    return previousLyricEnd + 10;
}

void ScoreScrollPartPainter::setNextEndLyrics(double x)
{
    // Only the furthest end among a note's verses is kept, so the next note clears the longest
    // one.
    if (x > nextLyricEnd) {
        nextLyricEnd = x;
    }
}

// Places a direction at its note, or at its measure when it has no note; kinds other than the four
// handled draw nothing.
void ScoreScrollPartPainter::_placeDirection(Part &part, const Direction &direction)
{
    const double vs = _viewStart();
    const ScoreElement *anchor = direction.note ? static_cast<const ScoreElement *>(direction.note)
                                                : static_cast<const ScoreElement *>(direction.measure);
    if (!anchor) {
        return;
    }
    const double x = anchor->horPos - vs;
    const double t = _top(part.partIndex);
    if (direction.kind == QLatin1String("words")) {
        // Words, dynamics and rehearsal marks are set at fixed heights above the staff.
        _placeText(*_canvas, direction.text, ScoreTextStyles::words, x, t - 50);
    } else if (direction.kind == QLatin1String("dynamics")) {
        _placeText(*_canvas, direction.text, ScoreTextStyles::dynamics, x + 5, t - 35);
    } else if (direction.kind == QLatin1String("rehearsal")) {
        _placeText(*_canvas, direction.text, ScoreTextStyles::rehearsal, x, t - 1);
    } else if (direction.kind == QLatin1String("wedge")) {
        // A wedge start only records its kind and position on the part; the angle is drawn when
        // its stop comes.
        if (direction.text == QLatin1String("crescendo") || direction.text == QLatin1String("diminuendo")) {
            part.wedgeStart.type = direction.text;
            part.wedgeStart.horPos = x;
        } else if (direction.text == QLatin1String("stop")) {
            // The stop uses its anchor's right end, so the wedge runs to the end of the note or
            // measure.
            part.wedgeEnd.horPos = anchor->endHorPos - vs;
            paintWedge(*_canvas, part);
        }
    }
}

// Draws a time signature change inside the scrolling measures and makes it the part's current
// signature.
void ScoreScrollPartPainter::_placeAttribute(Part &part, const Measure &measure, const Attributes &attributes)
{
    PartCurrentParameters *pp = parametersOf(part);
    // Measure numbers up to 1 are skipped, as the initial signature is shown by the fixed painter;
    // incomplete signatures are ignored.
    if (!pp || measure.numberValue <= 1 || attributes.beats <= 0 || attributes.beatType <= 0) {
        return;
    }
    // A signature equal to the one in force is not drawn again.
    if (attributes.beats == pp->beats && attributes.beatType == pp->beatType) {
        return;
    }
    // Updated here so that later measures compare against it; this is why the signatures are
    // seeded before each paint.
    pp->setTimeSignature(attributes.beats, attributes.beatType);
    const double t = _top(part.partIndex);
    const double x = measure.horPos - _viewStart() - 10;
    _placeText(*_canvas, QString::number(attributes.beats), ScoreTextStyles::timeSignature, x, t);
    _placeText(*_canvas, QString::number(attributes.beatType), ScoreTextStyles::timeSignature, x, t + 15);
}

// Draws the measure number above the staff, the plain barline at the measure end, and the
// decorations of both barlines.
void ScoreScrollPartPainter::_barline(int partIndex, const Measure &measure, double x)
{
    const double t = _top(partIndex);
    // numberValue is shown one higher.
    _placeText(*_canvas, QString::number(measure.numberValue + 1), ScoreTextStyles::measureNumber, x - 6, t - 15);
    _verticalLine(*_canvas, _paint, x - 2, t, staffHeight);
    if (measure.rightBarLine) {
        _barlineDecoration(*measure.rightBarLine, measure.leftBarLine.get(), x, t);
    }
    // The left barline is decorated at the measure's start.
    if (measure.leftBarLine) {
        _barlineDecoration(*measure.leftBarLine, measure.rightBarLine.get(), measure.horPos - _viewStart(), t);
    }
}

// Draws the heavy and thin strokes and repeat dots of one barline; when it has no style or repeat
// of its own, it takes them from the other barline of the same measure, drawn mirrored.
void ScoreScrollPartPainter::_barlineDecoration(const BarLine &barline, const BarLine *other, double x, double t)
{
    auto heavy = [&](double at) { _verticalLine(*_canvas, _paintHeavyLine, at, t, staffHeight); };
    auto thin = [&](double at) { _verticalLine(*_canvas, _paint, at, t, staffHeight); };
    switch (barline.style) {
    case BarLineStyle::lightheavy:
        heavy(x - 2);
        thin(x - 6);
        break;
    case BarLineStyle::heavylight:
        heavy(x - 2);
        thin(x + 2);
        break;
    case BarLineStyle::heavy:
        heavy(x - 2);
        break;
    case BarLineStyle::nul:
        // The other side's heavy-light is drawn here as light-heavy and the other way around,
        // keeping the heavy stroke at the bar.
        if (other && other->style == BarLineStyle::heavylight) {
            heavy(x - 2);
            thin(x - 6);
        } else if (other && other->style == BarLineStyle::lightheavy) {
            heavy(x - 2);
            thin(x + 2);
        }
        break;
    default:
        break;
    }
    double left = 0;
    bool dots = true;
    switch (barline.repeat) {
    case BarLineRepeat::forward:
        left = x + 4;
        break;
    case BarLineRepeat::backward:
        left = x - 12;
        break;
    case BarLineRepeat::nul:
        // Dots of a forward repeat go right of the line and those of a backward repeat left; a
        // borrowed repeat is mirrored the same way.
        if (other && other->repeat == BarLineRepeat::forward) {
            left = x - 12;
        } else if (other && other->repeat == BarLineRepeat::backward) {
            left = x + 4;
        } else {
            dots = false;
        }
        break;
    default:
        dots = false;
        break;
    }
    if (dots) {
        _placeStretchedImage(*_canvas, preloadedCanvasElements.imgRepeat, left, t + 13, 18, 4.5);
    }
}

// Draws each ending bracket of the play order that overlaps measures first..last of the first
// part.
void ScoreScrollPartPainter::_placeEndings(int first, int last)
{
    if (score.parts.empty() || first > last) {
        return;
    }
    const Part &part = *score.parts.front();
    const int count = int(part.measures.size());
    // As high as the room above the top staff allows, above the measure numbers.
    const double t = _top(0);
    const double lineY = t - 34;
    const double hookY = t - 24;
    const double vs = _viewStart();
    for (const EndingBracket &e : score.playOrder.endings) {
        // Brackets outside the range, or whose measures the first part does not have, are skipped.
        if (e.last < first || e.first > last || e.first < 0 || e.last >= count) {
            continue;
        }
        // The bracket runs from 2 px inside the first measure's start to 4 px before the last
        // measure's end.
        const double x0 = part.measures[size_t(e.first)]->horPos - vs + 2;
        const double x1 = part.measures[size_t(e.last)]->endHorPos - vs - 4;
        _canvas->drawLine(QPointF(x0, lineY), QPointF(x1, lineY), _paint);
        _canvas->drawLine(QPointF(x0, lineY), QPointF(x0, hookY), _paint);
        // An open bracket has no hook at its right end.
        if (e.closed) {
            _canvas->drawLine(QPointF(x1, lineY), QPointF(x1, hookY), _paint);
        }
        // High notes' stems may reach up here: the number keeps a white ground of its own to stay legible.
        QPainterPath ground;
        // About 7 px per character of the label plus 4, 12 px high, just under the line.
        ground.addRect(QRectF(x0 + 2, lineY + 1, 7.0 * double(e.label.size()) + 4, 12));
        _canvas->drawPath(ground, _whitePaint);
        _placeText(*_canvas, e.label, ScoreTextStyles::endingNumber, x0 + 4, lineY + 1);
    }
}

// Returns the pass number (from 1) to emphasise at a measure, or 0 when the measure is not
// repeated or no order or step is set.
int VerseEmphasis::verseOf(int measure) const
{
    if (!order || step < 0 || order->timesPlayed(measure) < 2) {
        return 0;
    }
    return order->passAt(measure, step);
}

// ---------------------------------------------------------------- fixed painter

ScoreNoScrollPartPainter::ScoreNoScrollPartPainter(Score &s, const PreloadedCanvasElements &images)
    : score(s), preloadedCanvasElements(images)
{
}

double ScoreNoScrollPartPainter::_top(int partIndex) const
{
    return topMargin + partIndex * (staffHeight + score.distanceBetweenParts);
}

// Gives the running x of a part's fixed column, growing the vector as needed; a negative index is
// treated as 0.
double &ScoreNoScrollPartPainter::_x(const Part &part)
{
    const size_t i = size_t(std::max(0, part.partIndex));
    if (i >= partHorPos.size()) {
        partHorPos.resize(i + 1, 0.0);
    }
    return partHorPos[i];
}

// Returns no image for a single part, the grand staff bracket for two, and the combined bracket
// for more.
const QImage &ScoreNoScrollPartPainter::_parantheseImage() const
{
    // A static null image can be returned by reference and is skipped by _placeStretchedImage.
    static const QImage none;
    const size_t n = score.parts.size();
    if (n <= 1) {
        return none;
    }
    return n == 2 ? preloadedCanvasElements.imgGrandstaff : preloadedCanvasElements.imgCombinedStaff;
}

// Lays out each part's column left to right: staff start at 10, clef 35 further, then each
// signature accidental, 5 more, the name, and the time signature 30 further.
void ScoreNoScrollPartPainter::paint(ScoreCanvas &canvas, QSizeF size)
{
    _canvas = &canvas;
    const int n = int(score.parts.size());
    // The column positions start from zero on each paint.
    partHorPos.assign(size_t(n), 0.0);
    _placeStretchedImage(canvas, _parantheseImage(), 0, 25, score.heightSystemParanthese(n), 10);
    if (n > 0) {
        // The line joining all the staves is drawn only when there is a part.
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
        // The staff lines start after the 10 px reserved for the bracket and run to the canvas
        // edge.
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
    // A beat unit of 0 means no tempo mark; values other than those listed are drawn as a quarter.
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
    // Checked after the switch, so a beat unit of 0 returns first whatever the tempo.
    if (par.perMinute <= 0) {
        // Only a sound tempo was given: there is no metronome mark to show.
        return;
    }
    // A half-size note glyph at a fixed spot above the first staff, followed by its number.
    _noteMiniGlyph(*_canvas, type, 50, 30, 0.5);
    _placeText(*_canvas, QString::number(par.perMinute), ScoreTextStyles::tempoNumber, 67, 10);
}

void ScoreNoScrollPartPainter::_placeClef(int partIndex, const Part &part)
{
    const PartCurrentParameters *pp = part.partParameters ? part.partParameters : part.ownParameters.get();
    const double top = _top(partIndex);
    // Every clef other than bass, and a part without parameters, gets the treble clef.
    if (pp && pp->clef == Clef::bass) {
        _placeStretchedImage(*_canvas, _baseClefImage(), 10, top - 2, 37, 30);
    } else {
        _placeStretchedImage(*_canvas, _trebleClefImage(), 10, top - 20, 87, 30);
    }
}

// Draws one signature accidental at the part's running x and moves that x past it: 11 px for a
// sharp, 9 for anything else.
void ScoreNoScrollPartPainter::_placeSignatureAccidental(const Part &part, const SignatureAccidental &accidental)
{
    const PartCurrentParameters *pp = part.partParameters ? part.partParameters : part.ownParameters.get();
    const Clef clef = pp ? pp->clef : Clef::treble;
    // The tone is turned into a staff position for the clef, so that 9 lands on the staff's top
    // line.
    const int s = static_cast<int>(accidental.baseTone) - clefOffset(clef);
    // Each position step below 9 moves the accidental half a space down.
    const double y = _top(part.partIndex) + (9 - s) * halfSpace;
    double &x = _x(part);
    if (accidental.accidental == Accidental::sharp) {
        x += 11;
        // The image is drawn at the x held before the advance.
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
    // For example, two signature accidentals give right = 99, so a name drawn at 47 fits when it
    // is at most 52 px wide.
    const double right = widthClefAndSignatures(score) - 1;
    const double leftmost = 35;
    CanvasTextStyle style = ScoreTextStyles::voiceName;
    double width = textWidth(part.voiceName, style);
    if (47 + width <= right) {
        _placeText(*_canvas, part.voiceName, style, 47, top);
        return;
    }
    // Shrinks one pixel at a time until the name fits from 35 or the size reaches 7; then it is
    // right-aligned, never left of 35.
    while (leftmost + width > right && style.size > 7) {
        style.size -= 1;
        width = textWidth(part.voiceName, style);
    }
    _placeText(*_canvas, part.voiceName, style, std::max(leftmost, right - width), top);
}

void ScoreNoScrollPartPainter::_placeTimeSignature(const Part &part)
{
    // The time signature takes 30 px of the column, drawn at the x held before the advance.
    double &x = _x(part);
    x += 30;
    const ScoreTempo &par = score.tempo();
    // Without beats in the score tempo the room is still reserved, but nothing is drawn.
    if (par.beats > 0) {
        const double top = _top(part.partIndex);
        _placeText(*_canvas, QString::number(par.beats), ScoreTextStyles::initialTimeSignature, x - 30, top - 10);
        _placeText(*_canvas, QString::number(par.beatType), ScoreTextStyles::initialTimeSignature, x - 30,
                   top + 15);
    }
}
