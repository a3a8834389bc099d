#pragma once
// The painter of the scrolling area: staves, and the measures of the view
// window with their notes, lyrics, directions, barlines and ending brackets.
#include "core/layout/viewport.h"
#include "core/render/preloaded_images.h"
#include "core/render/score_glyphs.h"

#include <QSizeF>
#include <utility>
#include <vector>

// Which verse of the lyrics stands out in a repeated passage: in each measure
// that is played more than once, the verse of the pass it has at the current
// step of the order of play (or next after it).
struct VerseEmphasis {
    const PlayOrder *order = nullptr; // null: no verse stands out
    int step = -1;
    // The verse (1 for the first lyric line) that stands out in measure; 0 when none does.
    int verseOf(int measure) const;
    bool operator==(const VerseEmphasis &) const = default;
};

// Paints the scrolling area: staves over the whole width and the content of
// the measures viewStartMeasureIndex .. viewEndMeasureIndex.
class ScoreScrollPartPainter {
public:
    ScoreScrollPartPainter(Score &score, const PreloadedCanvasElements &images);

    // How far outside a painted span measures are still drawn (px), so that
    // what reaches into the span from its sides is there.
    static constexpr double spanMargin = 400;

    void paint(ScoreCanvas &canvas, QSizeF size);
    // Paints only what lies between view x x0 and x1: the staves there and the
    // measures of the window within spanMargin of it. The cost follows the span,
    // not the window, so a window of thousands of measures paints as fast as one.
    void paintSpan(ScoreCanvas &canvas, double x0, double x1);
    // The measures of the part that paintSpan (x0, x1) draws (first > second: none).
    std::pair<int, int> measuresNear(const Part &part, double x0, double x1) const;
    // True when the window of painted measures has changed since the scrolling
    // area was last painted (kept up to date by the score view that owns the painter).
    bool repaintNeeded = true;
    bool shouldRepaint() const { return repaintNeeded; }
    // The canvas the operations below draw on (paint sets it itself).
    void attach(ScoreCanvas &canvas) { _canvas = &canvas; }

    Score &score;
    const PreloadedCanvasElements &preloadedCanvasElements;
    double lyricsTop = 0;
    double previousLyricEnd = 0;
    double nextLyricEnd = 0;
    // The verse that stands out in repeated passages (none unless the view sets it).
    VerseEmphasis verseEmphasis;
    // The window of measures painted and where it starts (the view that owns the painter sets it;
    // by default the score's first measures).
    Viewport window;

    // Used by paint; public so each rule can be checked on its own.
    void _placeMeasureContent(Part &part, Measure &measure);
    void _placeNote(Part &part, Note &note);
    void _noteGlyph(const Note &note, double x, double y);
    void _accidentalGlyph(Accidental accidental, double x, double y);
    void _accidentalMiniGlyph(ScoreCanvas &canvas, Accidental accidental, double x, double y);
    void _noteDot(int staffPosition, double x, double y);
    void _extraStafflines(int partIndex, int staffPosition, double x);
    void _restGlyph(const Note &note, double x);
    // Where a syllable of a note at x (width wide) starts: under its head, after the syllable
    // before it (further after one of the same word); moves nextLyricEnd on.
    double _getPosLyrics(const QString &text, double x, double width, bool afterHyphen = false);
    void setNextEndLyrics(double x);
    void _placeDirection(Part &part, const Direction &direction);
    // A line of lyrics as it is drawn: where its last syllable ended, and whether a hyphen
    // or a held syllable's line (to heldUntil) joins it to the next.
    struct LyricLine {
        double end = -1;
        bool hyphen = false;
        bool extend = false;
        double heldUntil = -1;
    };
    std::vector<LyricLine> _lyricLines;
    // Draws the line of a held syllable (when it was held over another note) and ends it.
    void _endExtender(LyricLine &line, double y);
    // The fermata of a note, chord or rest: above it, or below for an inverted one or a lower voice.
    void _placeFermata(const Part &part, const Note &note);
    // The metronome marks of the tempo changes in measures first..last, above the top staff.
    void _placeTempoMarks(int first, int last);
    void _placeAttribute(Part &part, const Measure &measure, const Attributes &attributes);
    void _barline(int partIndex, const Measure &measure, double x);
    void _barlineDecoration(const BarLine &barline, const BarLine *other, double x, double top);
    // The ending brackets over the top staff that reach into measures first .. last.
    void _placeEndings(int first, int last);

private:
    double _top(int partIndex) const;
    double _viewStart() const;
    void _seedTimeSignatures(int firstMeasure);
    ScoreCanvas *_canvas = nullptr;
};
