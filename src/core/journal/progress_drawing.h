#pragma once
// The pictures of the progress panel, drawn on the canvas seam so that tests
// read what was drawn: the strip of measures (one cell per measure, coloured by
// its share in tune, with an arrow where it rose or fell) in rows that wrap at
// the panel's width, and the small chart of the share in tune of each run.
#include "core/journal/progress.h"
#include "core/render/score_canvas_surface.h"

#include <QColor>
#include <QRectF>
#include <QStringList>
#include <optional>
#include <vector>

// Where the strip's cells lie: rows of perRow cells, each row led by the number of its first measure.
struct StripLayout {
    int measures = 0;
    int perRow = 1;
    double labelWidth = 34;
    double cell = 14;
    double cellHeight = 20;
    double rowGap = 6;
    // The height the strip needs.
    double height() const;
};

// A change of this many points or more is drawn as an arrow.
inline constexpr double trendShown = 5;

// The layout of measures cells in a strip width wide (at least one cell a row).
StripLayout stripLayout(int measures, double width);
// The rectangle of measure's cell; empty outside the measures.
QRectF stripCell(const StripLayout &layout, int measure);
// The measure whose cell holds point; -1 where there is none.
int stripMeasureAt(const StripLayout &layout, QPointF point);
// The colour of a share in tune: red below 50, amber below weakShare, green above; grey without one.
QColor shareColour(std::optional<double> share);
// Draws the strip: every measure's cell, its arrow, and the first number of each row.
void paintProgressStrip(ScoreCanvas &canvas, const StripLayout &layout, const std::vector<MeasureProgress> &progress,
                        const QStringList &measureNumbers);

// The chart shows at most this many runs (the latest).
inline constexpr int chartRuns = 60;
// Draws the share in tune of each run (oldest left) as a line with a dot per run over 0..100 %,
// with the weakShare line dashed, in a box of size.
void paintShareChart(ScoreCanvas &canvas, QSizeF size, const std::vector<RunSummary> &runs);
