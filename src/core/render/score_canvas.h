#pragma once
// Drawing the score: the primitives (noteheads, stems, flags, beams, slurs,
// ties, hairpins, staff and ledger lines, stretched images, texts), the shared
// paints, the score images, the key signature table and the two part painters
// (the scrolling area and the fixed column on its left).
//
// All coordinates are logical canvas pixels, x to the right and y down. In the
// scrolling area x is a score x less the view start (currentViewStartPosition).
#include "core/layout/viewport.h"
#include "core/model/music_model.h"
#include "core/render/score_canvas_surface.h"

#include <QImage>
#include <QObject>
#include <QSizeF>
#include <vector>

// ---------------------------------------------------------------- paints and styles

// The paints and primitives every painter shares.
namespace scorepaint {

extern const CanvasPaint _paint;          // black lines, 1 px
extern const CanvasPaint _fillPaint;      // black fill
extern const CanvasPaint _whitePaint;     // white fill (inside of hollow heads)
extern const CanvasPaint _stemPaint;      // black lines, 1.5 px
extern const CanvasPaint _paintHeavyLine; // black lines, 2 px
extern const CanvasPaint _slurPaint;      // slurs and ties, 1.5 px

} // namespace scorepaint

// Text styles of the painters (family Bravura).
namespace ScoreTextStyles {
inline constexpr CanvasTextStyle measureNumber{10, false, false, 0};
inline constexpr CanvasTextStyle words{8, false, false, 0};
inline constexpr CanvasTextStyle dynamics{18, true, true, 0};
inline constexpr CanvasTextStyle rehearsal{25, true, true, 0};
inline constexpr CanvasTextStyle timeSignature{20, true, false, 0};
inline constexpr CanvasTextStyle initialTimeSignature{30, true, false, 0};
inline constexpr CanvasTextStyle voiceName{10, true, false, 0};
inline constexpr CanvasTextStyle tempoNumber{13, true, false, 0};
inline constexpr CanvasTextStyle lyrics{14, false, false, 1.0};
// The other verses while one of them is sung (a repeated passage).
inline constexpr CanvasTextStyle lyricsAside{14, false, false, 1.0, 0xff9a9a9a};
// The number of an ending bracket ("1.", "2.").
inline constexpr CanvasTextStyle endingNumber{11, true, false, 0};
} // namespace ScoreTextStyles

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

// ---------------------------------------------------------------- images

// The nineteen score images, loaded once in the background after start.
class PreloadedCanvasElements : public QObject {
    Q_OBJECT
public:
    // Starts loading at once (not awaited) unless startLoading is false.
    explicit PreloadedCanvasElements(bool startLoading = true, QObject *parent = nullptr);

    QImage imgGrandstaff, imgCombinedStaff, imgTrebleclef, imgBaseclef, imgFlat, imgSharp, imgFlat2,
        imgSharp2, imgNatural, imgRest1, imgRest2, imgRest4, imgRest8, imgRest16, imgRest32, imgRest64,
        imgDot, imgRepeat, imgUnknown;

    // Loads the images one per event-loop turn, in table order; a failure stops the chain (logged).
    void initPreloadedCanvasElements();
    // Loads every image that is still absent now; false when one could not be loaded.
    bool loadNow();
    // True once the loading chain has ended, whether or not every image arrived.
    bool isFinished() const { return finished; }
    // The decoded first frame of an asset of the bundle; raises std::runtime_error when it fails.
    static QImage _loadImage(const QString &path);

signals:
    void imageLoaded();
    void loadingFinished(bool complete);

private:
    void _loadStep(int index);
    QImage *_slot(int index, QString *path);
    bool finished = false;
    bool loading = false;
};

// ---------------------------------------------------------------- primitives

struct SignatureAccidental {
    BaseTone baseTone = BaseTone::c4;
    Accidental accidental = Accidental::sharp;
};

// The accidentals of a key signature in drawing order (a new list each call).
std::vector<SignatureAccidental> getScaleSignature(Clef clef, Scale scale);
// Width of the fixed left column: 10 px per accidental of the first part's key plus 80.
double widthClefAndSignatures(const Score &score);

namespace scorepaint {

void _placeText(ScoreCanvas &canvas, const QString &text, const CanvasTextStyle &style, double x, double y);
void _drawStaffLines(ScoreCanvas &canvas, double x1, double top, double x2);
void _verticalLine(ScoreCanvas &canvas, const CanvasPaint &paint, double x, double y, double length);
void _horisontalLine(ScoreCanvas &canvas, const CanvasPaint &paint, double x, double y);
// Draws nothing for an absent image.
void _placeStretchedImage(ScoreCanvas &canvas, const QImage &image, double left, double top, double height,
                          double width);

void _paintNotehead(ScoreCanvas &canvas, NoteType noteType, double hx, double hy);
void _paintStem(ScoreCanvas &canvas, int dir, double hx, double hy);
void _paintChordStem(ScoreCanvas &canvas, int dir, double hx, double hy, double length);
void _paintNoteFlag(ScoreCanvas &canvas, const Note &note, int dir, double hx, double hy, double viewStart = 0);
void _paintNoteFlag2(ScoreCanvas &canvas, const Note &note, int dir, double hx, double hy, double viewStart = 0);
void _paintNoteFlag3(ScoreCanvas &canvas, const Note &note, int dir, double hx, double hy, double viewStart = 0);
void _noteMiniGlyph(ScoreCanvas &canvas, NoteType noteType, double x, double y, double scale);

} // namespace scorepaint

// The beam, slur, tie of that key in the part (nothing when the key is absent, logged).
// viewStart: the score x at the left of the area painted.
void paintBeam(ScoreCanvas &canvas, const Part &part, int beamId, int dir, double viewStart = 0);
void paintSlur(ScoreCanvas &canvas, const Part &part, int slurId, double viewStart = 0);
void paintTie(ScoreCanvas &canvas, const Part &part, int tieId, double viewStart = 0);
// The hairpin between the part's wedgeStart and wedgeEnd (view coordinates).
void paintWedge(ScoreCanvas &canvas, const Part &part);

// The type a note is drawn as: its own, or for a type the painters have no
// glyph for (nul, unknown) the nearest one by its length.
NoteType drawnNoteType(const Note &note);

// ---------------------------------------------------------------- painters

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
    double _getPosLyrics(const QString &text, double x, double width);
    void setNextEndLyrics(double x);
    void _placeDirection(Part &part, const Direction &direction);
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

// Paints the fixed column: bracket, system line, tempo mark, and per part the
// start of its staff, clef, key signature, voice name and first time signature.
class ScoreNoScrollPartPainter {
public:
    ScoreNoScrollPartPainter(Score &score, const PreloadedCanvasElements &images);

    void paint(ScoreCanvas &canvas, QSizeF size);

    Score &score;
    const PreloadedCanvasElements &preloadedCanvasElements;
    // Running x of each part, by partIndex (one entry per part, however many).
    std::vector<double> partHorPos;

    void _placeSpeedSignature();
    void _placeClef(int partIndex, const Part &part);
    void _placeSignatureAccidental(const Part &part, const SignatureAccidental &accidental);
    void _placeInstrumentName(const Part &part);
    void _placeTimeSignature(const Part &part);
    const QImage &_trebleClefImage() const { return preloadedCanvasElements.imgTrebleclef; }
    const QImage &_baseClefImage() const { return preloadedCanvasElements.imgBaseclef; }
    const QImage &_sharpImage() const { return preloadedCanvasElements.imgSharp; }
    const QImage &_flatImage() const { return preloadedCanvasElements.imgFlat; }
    // The bracket for the number of parts; an absent image for a single part.
    const QImage &_parantheseImage() const;

private:
    double _top(int partIndex) const;
    double &_x(const Part &part);
    ScoreCanvas *_canvas = nullptr;
};
