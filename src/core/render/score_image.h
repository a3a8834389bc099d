#pragma once
// The score as the note sheet shows it, drawn into an image without any widget:
// the fixed column on the left, the scrolling area beside it with the line at
// the start of a measure, scrolled as the view scrolls for that measure.
#include "core/render/score_canvas.h"

#include <QImage>

// The view's height for the score: the staves, the top margin and one part gap per part.
double scoreViewHeight(const Score &score);

// Draws the view of the given width (logical px) with the line at the start of
// measure index (0-based, clamped to the score), at the pixel ratio dpr. Sets the
// score's viewport parameters as the view would. A null image for a score
// without parts or measures.
QImage renderScoreImage(Score &score, const PreloadedCanvasElements &images, double width, int measureIndex,
                        qreal dpr = 1.0);
