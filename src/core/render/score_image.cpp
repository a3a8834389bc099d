/*
 * Draws the score into a QImage the way the view would show it at one measure. A Viewport is set
 * up for the clamped measure, with the line moved straight to its target. The fixed column is
 * painted clipped to its rounded-up width. The scrolling area is then shifted left by the rounded
 * scroll offset and clipped to the viewport width, and the red play line is drawn in those same
 * shifted coordinates.
 */
#include "core/render/score_image.h"

#include "core/layout/viewport.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

// With two parts this is two staff heights, the top margin and two part gaps.
double scoreViewHeight(const Score &score)
{
    const double n = double(score.parts.size());
    return staffHeight * n + topMargin + score.distanceBetweenParts * n;
}

QImage renderScoreImage(Score &score, const PreloadedCanvasElements &images, double width, int measureIndex,
                        qreal dpr)
{
    if (score.parts.empty() || score.parts.front()->measures.empty()) {
        return {};
    }
    const int last = int(score.parts.front()->measures.size()) - 1;
    // For example, index 12 in a five-measure score gives 4, and -3 gives 0.
    const int m = std::clamp(measureIndex, 0, last);

    // The viewport as the view sets it when it is made and then moved to m.
    const double wCS = widthClefAndSignatures(score);
    // The max keeps the viewport width positive when the requested width is narrower than the
    // fixed column.
    const double viewPortWidth = std::max(1.0, width - wCS);
    Viewport par(score);
    // The viewport parameters are derived from the width only when the size per division is
    // positive; otherwise only the width is set.
    if (score.tempo().sizePerDivision > 0) {
        par.initViewPortParameters(viewPortWidth);
    } else {
        par.viewPortWidth = viewPortWidth;
    }
    par.currentMeasureIndex = m;
    par.targetMeasureIndex = m;
    par.viewRebuildNeeded(m, m);
    // Setting the current line to its target at once places the line where the view ends up, with
    // no motion in between.
    par.setCurrentLinePosition(par.targetLinePosition());
    const double scroll = par.targetViewPortStartPosition();
    const double lineX = par.currentLinePosition();

    const int w = int(std::ceil(width));
    const int h = int(std::ceil(scoreViewHeight(score)));
    // The buffer is in device pixels, so w = 801 at dpr 1.5 gives 1202; the pixel ratio lets all
    // painting stay in logical pixels.
    QImage image(QSize(int(std::ceil(w * dpr)), int(std::ceil(h * dpr))), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::white);
    QPainter p(&image);
    // save and restore keep this clip from limiting the scrolling area painted next.
    p.save();
    p.setClipRect(QRect(0, 0, int(std::ceil(wCS)), h));
    {
        QPainterCanvas canvas(p);
        ScoreNoScrollPartPainter fixed(score, images);
        fixed.paint(canvas, QSizeF(std::ceil(wCS), h));
    }
    p.restore();
    // The scrolling area starts where the view puts it: at the column's width rounded up.
    const int left = int(std::ceil(wCS));
    const int areaWidth = int(std::floor(viewPortWidth));
    // With a scroll of 123.6 the offset is 124, so the span 124..124+areaWidth lands at device x
    // left..left+areaWidth.
    const int offset = int(std::lround(scroll));
    p.save();
    p.setClipRect(QRect(left, 0, areaWidth, h));
    p.translate(left - offset, 0);
    {
        QPainterCanvas canvas(p);
        ScoreScrollPartPainter painter(score, images);
        painter.window = par;
        painter.paintSpan(canvas, offset, offset + areaWidth);
    }
    // Still under the translation and clip, so the 2 px line sits in the scrolling area's
    // coordinates and is cut off at its edges.
    p.fillRect(QRectF(std::lround(lineX), 0, 2, h), Qt::red);
    p.restore();
    return image;
}
