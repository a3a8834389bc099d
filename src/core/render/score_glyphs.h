#pragma once
// The glyphs of the score: the shared paints and text styles, the primitives
// (noteheads, stems, flags, beams, slurs, ties, hairpins, staff and ledger
// lines, stretched images, texts) and the key signature table.
//
// All coordinates are logical canvas pixels, x to the right and y down. In the
// scrolling area x is a score x less the view start (currentViewStartPosition).
#include "core/model/music_model.h"
#include "core/render/score_canvas_surface.h"

#include <QImage>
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
// The 8 of a clef an octave away from its sign.
inline constexpr CanvasTextStyle clefOctave{11, true, false, 0};
// Symbols of the music font at the staff's size (a staff is four of its spaces high).
inline constexpr CanvasTextStyle musicSymbol{44, false, false, 0};
} // namespace ScoreTextStyles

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
// The music font's fermata centred on x: above, standing on y; inverted (below), hanging from y.
void _fermataGlyph(ScoreCanvas &canvas, double x, double y, bool below);
// A metronome mark ("♩ = 120", a dotted unit with its dot) whose text line starts at top, from x.
void _metronomeMark(ScoreCanvas &canvas, int beatUnit, bool dotted, double perMinute, double x, double top);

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
