/*
 * Paints the scrolling staves of every part for a span of canvas x, with score x shifted by the
 * viewport's view start. For each part, the staff lines are drawn across the span, then each
 * measure near it in order: notes, directions, time signature changes and bar lines. After that
 * come the lyric extenders still open, and for the first part only, the ending brackets and tempo
 * marks. Within one paintSpan the canvas pointer and the lyric state are shared by the helpers and
 * reset for each part. Time signatures are seeded first, so a change is only drawn where it
 * differs from the one in force. Slurs, ties and hairpins are painted when their stopping note or
 * direction is reached.
 */
#include "core/render/scrolling_painter.h"

#include "core/base/logging.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

using namespace scorepaint;

namespace {

// How high a fermata stands, and how far above its staff a tempo mark's text begins.
constexpr double fermataHeight = 14;
// Half the room a fermata takes on each side of its centre, used to keep a tempo mark from
// overlapping it.
constexpr double fermataHalfWidth = 13;
constexpr double tempoMarkRise = 36;
// Room between two syllables, between the syllables of a word (for the hyphen), and
// before the first syllable of the score (clear of the play line standing at its start).
constexpr double lyricGap = 8;
constexpr double lyricHyphenGap = 14;
constexpr double lyricLeftMargin = 6;

// The part's shared parameters when it has them, else its own; this can be null, and every caller
// checks for that.
PartCurrentParameters *parametersOf(Part &part)
{
    return part.partParameters ? part.partParameters : part.ownParameters.get();
}

} // namespace

ScoreScrollPartPainter::ScoreScrollPartPainter(Score &s, const PreloadedCanvasElements &images)
    : score(s), preloadedCanvasElements(images), window(s)
{
}

// For example, part 2 starts at topMargin + 2 × (staffHeight + distanceBetweenParts).
double ScoreScrollPartPainter::_top(int partIndex) const
{
    return topMargin + partIndex * (staffHeight + score.distanceBetweenParts);
}

double ScoreScrollPartPainter::_viewStart() const
{
    return window.currentViewStartPosition();
}

// Each part starts from the score tempo's beats and beat type, and the last valid signature before
// firstMeasure wins. With 3/4 at index 2 and 6/8 at index 5, painting from index 7 seeds 6/8, and
// painting from index 4 seeds 3/4. Parts without parameters are skipped.
void ScoreScrollPartPainter::_seedTimeSignatures(int firstMeasure)
{
    // A change of time signature is shown where it happens. The signature in
    // force where the painting begins is the last one given before it, so a
    // paint never depends on what an earlier paint of another stretch left behind.
    const ScoreTempo &par = score.tempo();
    for (auto &part : score.parts) {
        PartCurrentParameters *pp = parametersOf(*part);
        if (!pp) {
            continue;
        }
        int beats = par.beats;
        int beatType = par.beatType;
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
    paintSpan(canvas, 0, size.width());
}

// The result is limited to the viewport's measure range, clamped to the part; {0, -1} means
// nothing to draw. The binary searches rely on measures being in order of x. For measures 100 px
// wide starting at 0, from = 250 and to = 430 give lo = 2 (the first to end at or after 250) and
// hi = 5 (the first to start after 430). The range returned is then 1..5, one extra measure on
// each side.
std::pair<int, int> ScoreScrollPartPainter::measuresNear(const Part &part, double x0, double x1) const
{
    const Viewport &par = window;
    const int first = std::max(0, par.viewStartMeasureIndex);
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
    auto lo = std::partition_point(begin + first, begin + last + 1,
                                   [from](const auto &m) { return m->endHorPos < from; });
    auto hi = std::partition_point(lo, begin + last + 1, [to](const auto &m) { return m->horPos <= to; });
    const int a = std::max(first, int(lo - begin) - 1);
    const int b = std::min(last, int(hi - begin));
    return {a, b};
}

// The first measure painted in any part decides where the time signatures are seeded. This has to
// happen before any measure is placed, because _placeAttribute compares each change against the
// signature in force. The canvas pointer is valid for the helpers only during this call.
void ScoreScrollPartPainter::paintSpan(ScoreCanvas &canvas, double x0, double x1)
{
    _canvas = &canvas;
    int firstPainted = std::numeric_limits<int>::max();
    std::vector<std::pair<int, int>> spans;
    spans.reserve(score.parts.size());
    for (auto &partPtr : score.parts) {
        spans.push_back(measuresNear(*partPtr, x0, x1));
        if (spans.back().first <= spans.back().second) {
            firstPainted = std::min(firstPainted, spans.back().first);
        }
    }
    _seedTimeSignatures(firstPainted == std::numeric_limits<int>::max() ? 0 : firstPainted);
    for (size_t i = 0; i < score.parts.size(); ++i) {
        Part &part = *score.parts[i];
        // Staff height and lyric rows follow the part's own partIndex, not its position in the
        // list.
        const double top = _top(part.partIndex);
        _drawStaffLines(canvas, x0, top, x1);
        // Lyric positions start fresh for each part, so one part's syllables never push another
        // part's.
        previousLyricEnd = 0;
        nextLyricEnd = 0;
        _lyricLines.clear();
        // Lyric row k lies 13 × k px below this line, which sits below the staff by the score's
        // maxSpaceAbove.
        lyricsTop = top + staffHeight + score.maxSpaceAbove;
        for (int j = spans[i].first; j <= spans[i].second; ++j) {
            _placeMeasureContent(part, *part.measures[size_t(j)]);
        }
        // Syllables still held at the end of the span get their extender lines here.
        for (size_t k = 0; k < _lyricLines.size(); ++k) {
            _endExtender(_lyricLines[k], lyricsTop + 13.0 * double(k));
        }
        // Endings and tempo marks use the first part's measure range and are drawn only once.
        if (i == 0) {
            _placeEndings(spans[i].first, spans[i].second);
            _placeTempoMarks(spans[i].first, spans[i].second);
        }
    }
    _canvas = nullptr;
}

// An exception in one measure is logged with the part index, measure number and message. The rest
// of that measure is skipped, but later measures are still painted.
void ScoreScrollPartPainter::_placeMeasureContent(Part &part, Measure &measure)
{
    try {
        for (auto &note : measure.notes) {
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

// There are three cases: a sounding note gets its full glyph, slurs, ties, accidental, dot, ledger
// lines and lyrics; a grace note gets a small head and accidental; a rest with a positive duration
// gets its rest glyph. A rest of zero duration draws nothing.
void ScoreScrollPartPainter::_placeNote(Part &part, Note &note)
{
    const double x = note.horPos - _viewStart();
    const double y = note.vertPos;
    if (!note.isRest && !note.isGrace) {
        _noteGlyph(note, x, y);
        if (note.slurPart1 && note.slurPart1->type == QLatin1String("stop")) {
            paintSlur(*_canvas, part, note.slurPart1->id, _viewStart());
        }
        if (note.slurPart2 && note.slurPart2->type == QLatin1String("stop")) {
            paintSlur(*_canvas, part, note.slurPart2->id, _viewStart());
        }
        if (note.tieStopPart) {
            paintTie(*_canvas, part, note.tieStopPart->id, _viewStart());
        }
        if (note.shownAccidental != Accidental::nul) {
            _accidentalGlyph(note.shownAccidental, x, y);
        }
        if (note.isDotted) {
            _noteDot(note.staffPosition, x, y);
        }
        // Ledger lines are needed only for positions outside -1..9.
        if (note.staffPosition > 9 || note.staffPosition < -1) {
            _extraStafflines(part.partIndex, note.staffPosition, x);
        }
        // nextLyricEnd only grows, so this is the furthest end of any syllable placed before this
        // note. It is copied before this note's syllables are placed, so the verses of one note do
        // not push each other.
        previousLyricEnd = nextLyricEnd;
        // In a repeated passage the verse of this pass is drawn dark and the others light.
        int verse = 0;
        // verse is 1-based and 0 means every row is dark. For example, verse 2 draws row k = 1
        // dark and the others light, and a verse past the last row falls back to 0.
        if (note.lyrics.size() > 1 && verseEmphasis.order) {
            const Measure *m = note.measure();
            verse = m ? verseEmphasis.verseOf(m->indexInPart) : 0;
            if (verse > int(note.lyrics.size())) {
                verse = 0;
            }
        }
        for (size_t k = 0; k < note.lyrics.size(); ++k) {
            const Lyric &lyric = note.lyrics[k];
            const QString &text = lyric.text;
            const CanvasTextStyle &style =
                verse == 0 || int(k) + 1 == verse ? ScoreTextStyles::lyrics : ScoreTextStyles::lyricsAside;
            // Rows are added as notes need them and kept until the part ends.
            if (_lyricLines.size() <= k) {
                _lyricLines.resize(k + 1);
            }
            LyricLine &line = _lyricLines[k];
            const double y = lyricsTop + 13.0 * double(k);
            const double at = _getPosLyrics(text, x, note.width, line.hyphen);
            _placeText(*_canvas, text, style, at, y);
            // A hyphen is drawn only when the row had an earlier syllable that ends before this
            // one. With an end of 100, at = 120 and a hyphen 4 wide, the hyphen starts at 108,
            // centred on 110.
            if (line.hyphen && line.end >= 0 && at > line.end) {
                // The hyphen of a word stands halfway between its syllables.
                const double w = scoreTextWidth(QStringLiteral("-"), style);
                _placeText(*_canvas, QStringLiteral("-"), style, (line.end + at - w) / 2, y);
            }
            // The previous syllable's extender, if any, is finished before this syllable's end
            // replaces it.
            _endExtender(line, y);
            line.end = at + scoreTextWidth(text, style);
            line.hyphen = lyric.syllabic == LyricSyllabic::begin || lyric.syllabic == LyricSyllabic::middle;
            line.extend = lyric.extend;
            line.heldUntil = -1;
        }
        // A syllable held over this note: its line reaches to the end of the note's head.
        for (size_t k = note.lyrics.size(); k < _lyricLines.size(); ++k) {
            if (_lyricLines[k].extend) {
                _lyricLines[k].heldUntil = x + 16;
            }
        }
    } else if (!note.isRest) {
        _noteMiniGlyph(*_canvas, drawnNoteType(note), x, y, 0.65);
        if (note.shownAccidental != Accidental::nul) {
            _accidentalMiniGlyph(*_canvas, note.shownAccidental, x, y);
        }
    } else if (note.duration > 0) {
        _restGlyph(note, x);
        // A rest ends every held syllable.
        for (size_t k = 0; k < _lyricLines.size(); ++k) {
            _endExtender(_lyricLines[k], lyricsTop + 13.0 * double(k));
        }
    }
    // A fermata is placed once per chord, on its first note, and never on a grace note; rests can
    // carry one.
    if (note.fermata != 0 && !note.chordPrevious && !note.isGrace) {
        _placeFermata(part, note);
    }
}

// x matches the head offset used by _noteGlyph (x + 10), or the middle of a rest. high and low
// collect the chord's top and bottom, 12 px over each head. A stem direction of 1 raises high, and
// any other direction lowers low, by stemLength - 6; whole notes and rests have no stem.
void ScoreScrollPartPainter::_placeFermata(const Part &part, const Note &note)
{
    const double t = _top(part.partIndex);
    // Over the head (the middle of a rest), clear of the chord's highest and lowest heads and stems.
    const double x = note.horPos - _viewStart() + (note.isRest ? note.width / 2 : 10);
    double high = note.vertPos - 12, low = note.vertPos;
    for (const Note *n = &note; n; n = n->chordNext) {
        high = std::min(high, n->vertPos - 12);
        low = std::max(low, n->vertPos);
    }
    const bool stemmed = !note.isRest && drawnNoteType(note) != NoteType::whole;
    if (stemmed && note.stemDirection == 1) {
        high -= stemLength - 6;
    } else if (stemmed) {
        low += stemLength - 6;
    }
    // An inverted fermata, or one of the lower voice of a shared staff, goes below.
    const bool below = note.fermata < 0 || (note.voice >= 2 && note.stemDirection < 0);
    if (!below) {
        // Above the staff and clear of the measure numbers over it.
        _fermataGlyph(*_canvas, x, std::min(t - 16, high - 3), false);
        return;
    }
    // The fermata goes below the staff and the chord's lowest point. If that runs into the lyric
    // rows it moves under them: with lyricsTop 200 and two rows, the rows end at 230, so y = 195
    // becomes 230.
    double y = std::max(t + staffHeight + 3, low + 3);
    const double lyricsBottom = lyricsTop + 13.0 * part.maxLyricLines + 4;
    if (part.maxLyricLines > 0 && y + fermataHeight > lyricsTop && y < lyricsBottom) {
        y = lyricsBottom; // under the lyrics rather than through them
    }
    _fermataGlyph(*_canvas, x, y, true);
}

void ScoreScrollPartPainter::_placeTempoMarks(int first, int last)
{
    const Part &part = *score.parts.front();
    const double t = _top(0);
    for (const TempoChange &c : score.tempo().tempoChanges) {
        // Only changes in the painted measures that have a beat unit are drawn.
        if (c.measure < first || c.measure > last || c.beatUnit <= 0 || (c.measure == 0 && c.position == 0)) {
            continue; // the mark at the start stands in the fixed column
        }
        const Measure &m = *part.measures[std::size_t(c.measure)];
        const PartCurrentParameters *pp = m.partParameters;
        // The measure's own spacing: one widened for its lyrics is wider than its length.
        const double perQuarter = pp && m.duration > 0 ? m.width / m.duration * pp->divisions : 0;
        // Right of the measure number at the bar line, above everything else over the staff ...
        double x = m.horPos + c.position * perQuarter - _viewStart() + 10;
        // ... but left of a fermata it would run into (the two share the room over the staff).
        const double width = 22 + scoreTextWidth(QStringLiteral("= ") + QString::number(c.perMinute), ScoreTextStyles::tempoNumber);
        // Upright fermatas in this measure and the next are checked. The mark only ever moves
        // left, to end 4 px before the fermata's left edge. With x = 100, width 60 and a fermata
        // at 140, the overlap moves x to 140 - 13 - 4 - 60 = 63.
        for (int k = c.measure; k <= std::min(c.measure + 1, last); ++k) {
            for (const auto &n : part.measures[std::size_t(k)]->notes) {
                if (n->fermata > 0 && !n->chordPrevious) {
                    const double fermataX = n->horPos - _viewStart() + (n->isRest ? n->width / 2 : 10);
                    if (fermataX + fermataHalfWidth > x && fermataX - fermataHalfWidth < x + width) {
                        x = std::min(x, fermataX - fermataHalfWidth - 4 - width);
                    }
                }
            }
        }
        _metronomeMark(*_canvas, c.beatUnit, c.beatUnitDotted, c.perMinute, x, t - tempoMarkRise);
    }
}

// The head sits at x + 10, 6 px above the note's y. A chord's later notes draw only a stem
// reaching up to the previous head, and notes with beamPart1 draw no plain stem. Flags are added
// one call per level: one for an eighth, two for a sixteenth, three for any other type that
// reaches them.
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
        _paintChordStem(*_canvas, note.stemDirection, hx, hy, note.vertPos - note.chordPrevious->vertPos);
        return;
    }
    if (!note.beamPart1) {
        _paintStem(*_canvas, note.stemDirection, hx, hy);
    }
    if (type == NoteType::half || type == NoteType::quarter) {
        return;
    }
    _paintNoteFlag(*_canvas, note, note.stemDirection, hx, hy, _viewStart());
    if (type != NoteType::eighth) {
        _paintNoteFlag2(*_canvas, note, note.stemDirection, hx, hy, _viewStart());
        if (type != NoteType::a16th) {
            _paintNoteFlag3(*_canvas, note, note.stemDirection, hx, hy, _viewStart());
        }
    }
}

// Each accidental has its own image box left of and around the note's position, given as (left,
// top, height, width); other accidentals use the unknown image.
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

// The boxes are 0.65 of the full size to match the grace head's scale; the sharp's 27 × 11 becomes
// 17.55 × 7.15.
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

// An odd position is a space, including negative ones, since -1 % 2 is -1. A dot for a line
// position is drawn 4 px higher.
void ScoreScrollPartPainter::_noteDot(int staffPosition, double x, double y)
{
    // A dot on a line moves up into the space above it.
    const bool onSpace = staffPosition % 2 != 0;
    _placeStretchedImage(*_canvas, preloadedCanvasElements.imgDot, x + 19, y - (onSpace ? 8.5 : 12.5), 4.5, 4.5);
}

// At most two ledger lines are drawn on each side: 11 and 22 px under the staff bottom for
// positions below -1 and -3, and 55 and 66 px over it for positions above 9 and 11.
void ScoreScrollPartPainter::_extraStafflines(int partIndex, int staffPosition, double x)
{
    const double b = _top(partIndex) + staffHeight;
    const double lx = x - 1;
    if (staffPosition < -1) {
        _horisontalLine(*_canvas, _paint, lx, b + 11);
    }
    if (staffPosition < -3) {
        _horisontalLine(*_canvas, _paint, lx, b + 22);
    }
    if (staffPosition > 9) {
        _horisontalLine(*_canvas, _paint, lx, b - 55);
    }
    if (staffPosition > 11) {
        _horisontalLine(*_canvas, _paint, lx, b - 66);
    }
}

// left = x + width/2 - 8 centres the rest in its note's room. Types without a rest image use the
// unknown image 9 px further left.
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

// The line is drawn only when the hold reaches more than 4 px past the syllable's end: with end
// 100 and heldUntil 130 it runs from 102 to 130, 13 px below the row's y. Both fields are reset
// each time, so a second call draws nothing.
void ScoreScrollPartPainter::_endExtender(LyricLine &line, double y)
{
    if (line.extend && line.heldUntil > line.end + 4) {
        // On the syllable's baseline, from just after it to the end of the last note it is held over.
        const double baseline = y + 13;
        _canvas->drawLine(QPointF(line.end + 2, baseline), QPointF(line.heldUntil, baseline), _paint);
    }
    line.extend = false;
    line.heldUntil = -1;
}

// The syllable is centred on x + 10 and pushed right past the previous syllables. With x = 200 and
// w = 30 it starts at 195, but after an end at 210 and the 8 px gap it starts at 218. A
// previousLyricEnd of 0 means no syllable yet in this part. The left margin is a score x, so it
// matters only near the score's start.
double ScoreScrollPartPainter::_getPosLyrics(const QString &text, double x, double width, bool afterHyphen)
{
    (void)width;
    const double w = scoreTextWidth(text, ScoreTextStyles::lyrics);
    // Centred under the note's head, clear of the syllable before it (with room for a hyphen)
    // and of the play line at the area's left end.
    const double gap = afterHyphen ? lyricHyphenGap : lyricGap;
    double a = x + 10 - w / 2;
    if (previousLyricEnd > 0) {
        a = std::max(a, previousLyricEnd + gap);
    }
    a = std::max(a, lyricLeftMargin - _viewStart());
    setNextEndLyrics(a + w);
    return a;
}

void ScoreScrollPartPainter::setNextEndLyrics(double x)
{
    if (x > nextLyricEnd) {
        nextLyricEnd = x;
    }
}

// A direction is anchored to its note, else its measure, and is skipped when it has neither. Texts
// stand at fixed heights above the staff top. A hairpin start records its type and view x on the
// Part, and its stop sets the end at the anchor's right edge and paints it.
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
        _placeText(*_canvas, direction.text, ScoreTextStyles::words, x, t - 50);
    } else if (direction.kind == QLatin1String("dynamics")) {
        _placeText(*_canvas, direction.text, ScoreTextStyles::dynamics, x + 5, t - 35);
    } else if (direction.kind == QLatin1String("rehearsal")) {
        _placeText(*_canvas, direction.text, ScoreTextStyles::rehearsal, x, t - 1);
    } else if (direction.kind == QLatin1String("wedge")) {
        if (direction.text == QLatin1String("crescendo") || direction.text == QLatin1String("diminuendo")) {
            part.wedgeStart.type = direction.text;
            part.wedgeStart.horPos = x;
        } else if (direction.text == QLatin1String("stop")) {
            part.wedgeEnd.horPos = anchor->endHorPos - vs;
            paintWedge(*_canvas, part);
        }
    }
}

// Nothing is drawn for measure numbers up to 1, for invalid values, or for a signature equal to
// the one in force, so a repeated identical signature is not shown. Updating the parameters makes
// later measures compare against the new signature.
void ScoreScrollPartPainter::_placeAttribute(Part &part, const Measure &measure, const Attributes &attributes)
{
    PartCurrentParameters *pp = parametersOf(part);
    if (!pp || measure.numberValue <= 1 || attributes.beats <= 0 || attributes.beatType <= 0) {
        return;
    }
    if (attributes.beats == pp->beats && attributes.beatType == pp->beatType) {
        return;
    }
    pp->setTimeSignature(attributes.beats, attributes.beatType);
    const double t = _top(part.partIndex);
    const double x = measure.horPos - _viewStart() - 10;
    _placeText(*_canvas, QString::number(attributes.beats), ScoreTextStyles::timeSignature, x, t);
    _placeText(*_canvas, QString::number(attributes.beatType), ScoreTextStyles::timeSignature, x, t + 15);
}

// The thin line at x - 2 is always drawn. Each side's decoration is given the opposite bar line as
// other, and the left one is drawn at the measure's start.
void ScoreScrollPartPainter::_barline(int partIndex, const Measure &measure, double x)
{
    const double t = _top(partIndex);
    // The bar line carries the number of the measure it opens; the last one opens none.
    const Part *part = measure.part();
    const std::size_t next = std::size_t(measure.indexInPart) + 1;
    if (part && next < part->measures.size()) {
        _placeText(*_canvas, QString::number(part->measures[next]->numberValue), ScoreTextStyles::measureNumber, x - 6,
                   t - 15);
    }
    _verticalLine(*_canvas, _paint, x - 2, t, staffHeight);
    if (measure.rightBarLine) {
        _barlineDecoration(*measure.rightBarLine, measure.leftBarLine.get(), x, t);
    }
    if (measure.leftBarLine) {
        _barlineDecoration(*measure.leftBarLine, measure.rightBarLine.get(), measure.horPos - _viewStart(), t);
    }
}

// A bar line of style nul draws the mirror of the other side's double style. Repeat dots go 4 px
// right of x for a forward repeat and 12 px left for a backward one; a nul repeat takes the
// placement opposite to the other side's.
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
        // A bracket is skipped when it lies outside the painted range or its measure indices fall
        // outside the first part.
        if (e.last < first || e.first > last || e.first < 0 || e.last >= count) {
            continue;
        }
        const double x0 = part.measures[size_t(e.first)]->horPos - vs + 2;
        const double x1 = part.measures[size_t(e.last)]->endHorPos - vs - 4;
        _canvas->drawLine(QPointF(x0, lineY), QPointF(x1, lineY), _paint);
        _canvas->drawLine(QPointF(x0, lineY), QPointF(x0, hookY), _paint);
        if (e.closed) {
            _canvas->drawLine(QPointF(x1, lineY), QPointF(x1, hookY), _paint);
        }
        // High notes' stems may reach up here: the number keeps a white ground of its own to stay legible.
        QPainterPath ground;
        // The ground is 7 px per label character plus 4, so "1." gets an 18 px box.
        ground.addRect(QRectF(x0 + 2, lineY + 1, 7.0 * double(e.label.size()) + 4, 12));
        _canvas->drawPath(ground, _whitePaint);
        _placeText(*_canvas, e.label, ScoreTextStyles::endingNumber, x0 + 4, lineY + 1);
    }
}

// Used by _placeNote as a 1-based lyric row. It returns 0 when there is no order, when the step is
// negative, or when the measure is played fewer than twice.
int VerseEmphasis::verseOf(int measure) const
{
    if (!order || step < 0 || order->timesPlayed(measure) < 2) {
        return 0;
    }
    return order->passAt(measure, step);
}
