/*
 * Lays out and paints the progress views on a ScoreCanvas. The first is a strip of measure cells
 * wrapped into rows, each coloured by its measure's share and marked with a trend arrow. The
 * second is a small line chart of the latest runs' in-tune share. stripLayout sets the cell width
 * and the measures per row from the available width. stripCell and stripMeasureAt convert between
 * measure index and position with that same layout, so painting and hit testing agree. shareColour
 * gives one colour scale to both the strip cells and the chart points.
 */
#include "core/journal/progress_drawing.h"

#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {

const QColor stripGrey(0xd8, 0xd8, 0xd8);
const QColor stripRed(0xd6, 0x28, 0x28);
const QColor stripAmber(0xf0, 0xa0, 0x20);
const QColor stripGreen(0x1b, 0x9e, 0x3e);
const QColor chartLine(0x30, 0x5f, 0xb0);

// A small triangle pointing up (rising) or down in the cell's upper right corner.
QPainterPath stripArrow(const QRectF &cell, bool up)
{
    // The arrow is at most 8 wide, shrinks in narrow cells and keeps a one-pixel margin at the
    // right.
    const double w = std::min(8.0, cell.width() - 2);
    const double x = cell.right() - w - 1;
    const double top = cell.top() + 2;
    QPainterPath path;
    if (up) {
        // Its height is 0.8 of its width, starting two pixels below the cell's top.
        path.moveTo(x, top + w * 0.8);
        path.lineTo(x + w / 2, top);
        path.lineTo(x + w, top + w * 0.8);
    } else {
        path.moveTo(x, top);
        path.lineTo(x + w / 2, top + w * 0.8);
        path.lineTo(x + w, top);
    }
    path.closeSubpath();
    return path;
}

} // namespace

double StripLayout::height() const
{
    // Rows round up: 23 measures at 10 per row make 3 rows, and gaps fall only between rows, so 3
    // rows take 3 cell heights plus 2 gaps.
    const int rows = measures > 0 ? (measures + perRow - 1) / perRow : 0;
    return rows > 0 ? rows * cellHeight + (rows - 1) * rowGap : 0;
}

StripLayout stripLayout(int measures, double width)
{
    StripLayout l;
    l.measures = std::max(0, measures);
    // A short piece gets wider cells, up to twice the narrowest.
    if (l.measures > 0) {
        // The width left after the labels, shared among the measures, is clamped between the
        // narrowest cell and twice it, so a long piece falls back to the narrowest cells.
        l.cell = std::clamp(std::floor((width - l.labelWidth) / l.measures), l.cell, 2 * l.cell);
    }
    // At least one measure per row, even when the width is less than one cell.
    l.perRow = std::max(1, int(std::floor((width - l.labelWidth) / l.cell)));
    // Rows of a round number of measures read more easily: fives, where the measures take more than a row.
    if (l.perRow >= 10 && l.measures > l.perRow) {
        // For example, 23 fitting per row with 60 measures becomes 20; under 10 per row, or a
        // piece that fits in one row, keeps the count.
        l.perRow -= l.perRow % 5;
    }
    return l;
}

QRectF stripCell(const StripLayout &layout, int measure)
{
    if (measure < 0 || measure >= layout.measures) {
        return {};
    }
    // Measures fill each row left to right, right of the label column, with rows stacked rowGap
    // apart; an invalid measure gives an empty rectangle.
    const int row = measure / layout.perRow;
    const int column = measure % layout.perRow;
    return {layout.labelWidth + column * layout.cell, row * (layout.cellHeight + layout.rowGap), layout.cell,
            layout.cellHeight};
}

int stripMeasureAt(const StripLayout &layout, QPointF point)
{
    if (point.x() < layout.labelWidth || point.y() < 0) {
        return -1;
    }
    // The inverse of stripCell; a point left of the cells or above the strip was already turned
    // away.
    const int column = int((point.x() - layout.labelWidth) / layout.cell);
    const int row = int(point.y() / (layout.cellHeight + layout.rowGap));
    // A point past the last column, or in the gap below a row's cells, hits no measure.
    if (column >= layout.perRow || point.y() - row * (layout.cellHeight + layout.rowGap) > layout.cellHeight) {
        return -1;
    }
    const int measure = row * layout.perRow + column;
    // Positions in the last row beyond the final measure also give -1.
    return measure < layout.measures ? measure : -1;
}

QColor shareColour(std::optional<double> share)
{
    if (!share) {
        return stripGrey;
    }
    // Below 50 is red, from 50 up to weakShare is amber, and weakShare or more is green; a measure
    // with no share is grey.
    return *share < 50 ? stripRed : *share < weakShare ? stripAmber : stripGreen;
}

void paintProgressStrip(ScoreCanvas &canvas, const StripLayout &layout, const std::vector<MeasureProgress> &progress,
                        const QStringList &measureNumbers)
{
    CanvasTextStyle label;
    label.size = 11;
    for (int m = 0; m < layout.measures; ++m) {
        const QRectF cell = stripCell(layout, m);
        // When progress is shorter than the layout, the remaining cells are grey and get no arrow.
        const MeasureProgress *p = std::size_t(m) < progress.size() ? &progress[std::size_t(m)] : nullptr;
        const std::optional<double> share = p ? p->share : std::nullopt;
        // A white rim between neighbours keeps the cells apart.
        canvas.drawPath([&] {
            QPainterPath path;
            path.addRect(cell.adjusted(0.5, 0, -0.5, 0));
            return path;
        }(), {shareColour(share), true, 1});
        // Only trends of at least trendShown points either way get an arrow, pointing up for a
        // rise.
        if (p && p->trend && std::abs(*p->trend) >= trendShown) {
            canvas.drawPath(stripArrow(cell, *p->trend > 0), {Qt::white, true, 1});
        }
        // The first cell of each row is labelled with its measure number from measureNumbers, or
        // with its 1-based index when none is given.
        if (m % layout.perRow == 0) {
            canvas.drawText(measureNumbers.value(m, QString::number(m + 1)), label, 0, cell.top() + 3,
                            layout.labelWidth - 4);
        }
    }
}

void paintShareChart(ScoreCanvas &canvas, QSizeF size, const std::vector<RunSummary> &runs)
{
    const double left = 4, right = size.width() - 4, top = 4, bottom = size.height() - 4;
    // Maps a percent to a height within the 4-pixel margins, clamped so out-of-range shares stay
    // on the chart; 100 is the top.
    const auto y = [&](double share) { return bottom - (bottom - top) * std::clamp(share, 0.0, 100.0) / 100.0; };
    canvas.drawLine({left, bottom}, {right, bottom}, {QColor(0x90, 0x90, 0x90), false, 1});
    // The line a measure must pass not to be weak, in dashes.
    for (double x = left; x < right; x += 8) {
        canvas.drawLine({x, y(weakShare)}, {std::min(right, x + 4), y(weakShare)}, {stripAmber, false, 1});
    }
    // Only the last chartRuns runs are plotted, oldest at the left.
    const std::size_t from = runs.size() > std::size_t(chartRuns) ? runs.size() - std::size_t(chartRuns) : 0;
    const std::size_t shown = runs.size() - from;
    if (shown == 0) {
        return;
    }
    const double step = shown > 1 ? (right - left - 6) / double(shown - 1) : 0;
    // Points keep 3 pixels in from each side; a single run sits in the middle, with no line drawn.
    const auto x = [&](std::size_t k) { return shown > 1 ? left + 3 + step * double(k) : (left + right) / 2; };
    if (shown > 1) {
        QPainterPath line;
        for (std::size_t k = 0; k < shown; ++k) {
            const QPointF p(x(k), y(runs[from + k].inTunePercent));
            k == 0 ? line.moveTo(p) : line.lineTo(p);
        }
        canvas.drawPath(line, {chartLine, false, 1.5});
    }
    for (std::size_t k = 0; k < shown; ++k) {
        const double share = runs[from + k].inTunePercent;
        canvas.drawOval(QRectF(x(k) - 2.5, y(share) - 2.5, 5, 5), {shareColour(share), true, 1});
    }
}
