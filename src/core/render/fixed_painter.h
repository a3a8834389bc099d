#pragma once
// The painter of the fixed column left of the scrolling area.
#include "core/render/preloaded_images.h"
#include "core/render/score_glyphs.h"

#include <QImage>
#include <QSizeF>
#include <vector>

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
    // Names the voices that do not sound (no sound flag on) in grey; the window's view does, a
    // picture of the score does not.
    bool greySilentVoices = false;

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
