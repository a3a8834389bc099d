// What the journal's runs say about the measures, what the practice plan
// chooses from them, and how the progress strip and chart are drawn. The runs
// are written one character per measure: g all four notes in tune, m three,
// h two, q one, r none, and . for a measure the run did not sing.
#include "core/journal/practice_plan.h"
#include "core/journal/progress_drawing.h"

#include <QTimeZone>
#include <gtest/gtest.h>

#include <cmath>

namespace {

struct PlanRun {
    double speed;
    const char *measures;
    int daysAgo = 0;
};

std::vector<RunTallies> planRuns(const std::vector<PlanRun> &runs)
{
    std::vector<RunTallies> out;
    const QDateTime now(QDate(2026, 12, 16), QTime(9, 0), QTimeZone::utc());
    qint64 id = 0;
    for (const PlanRun &r : runs) {
        RunTallies t;
        t.run.id = ++id;
        t.run.speedPercent = r.speed;
        t.run.when = now.addDays(-r.daysAgo).addSecs(60 * id);
        for (int m = 0; r.measures[m]; ++m) {
            const char c = r.measures[m];
            const int inTune = c == 'g' ? 4 : c == 'm' ? 3 : c == 'h' ? 2 : c == 'q' ? 1 : 0;
            if (c != '.') {
                t.measures.push_back({m, 4, inTune});
                t.run.notes += 4;
                t.run.inTune += inTune;
            }
        }
        t.run.inTunePercent = t.run.notes ? 100.0 * t.run.inTune / t.run.notes : 0;
        out.push_back(t);
    }
    return out;
}

std::string shareText(const std::optional<double> &v) { return v ? std::to_string(int(std::lround(*v))) : "-"; }

} // namespace

TEST(PracticeProgress, EachMeasureByItsLatestRunsWithItsTrend)
{
    struct Case {
        const char *name;
        std::vector<PlanRun> runs;
        int measures;
        std::vector<std::string> shares; // rounded percent, "-" for none
        std::vector<std::string> trends;
    };
    const Case cases[] = {
        {"one run", {{100, "ghr."}}, 4, {"100", "50", "0", "-"}, {"-", "-", "-", "-"}},
        {"no runs", {}, 3, {"-", "-", "-"}, {"-", "-", "-"}},
        // The latest run counts; the three before it are the trend's ground.
        {"rising", {{100, "rr"}, {100, "rr"}, {100, "rh"}, {100, "gh"}}, 2, {"100", "50"}, {"+100", "+33"}},
        // A loop over measure 1 leaves the others as they were sung last.
        {"a loop", {{100, "hrh"}, {80, ".q."}, {80, ".g."}, {80, ".g."}, {80, ".g."}}, 3,
         {"50", "100", "50"}, {"-", "+25", "-"}},
        {"falling", {{100, "g"}, {100, "g"}, {100, "g"}, {100, "g"}, {100, "h"}, {100, "r"}}, 1, {"0"}, {"-83"}},
        // Runs older than two weeks before the latest are no ground for a trend.
        {"old ground", {{100, "r", 30}, {100, "g"}}, 1, {"100"}, {"-"}},
        // A run that graded measures beyond the part's counts only the part's.
        {"beyond the part", {{100, "grg"}}, 2, {"100", "0"}, {"-", "-"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<MeasureProgress> p = measureProgress(planRuns(c.runs), c.measures);
        ASSERT_EQ(p.size(), std::size_t(c.measures));
        for (int m = 0; m < c.measures; ++m) {
            SCOPED_TRACE(m);
            EXPECT_EQ(p[std::size_t(m)].measureIndex, m);
            EXPECT_EQ(shareText(p[std::size_t(m)].share), c.shares[std::size_t(m)]);
            const std::optional<double> trend = p[std::size_t(m)].trend;
            const std::string t = trend ? (*trend >= 0 ? "+" : "") + shareText(trend) : "-";
            EXPECT_EQ(t, c.trends[std::size_t(m)]);
        }
    }
    // The weak ones, weakest first, equal ones in the order of the music.
    const std::vector<MeasureProgress> weak = weakestMeasures(measureProgress(planRuns({{100, "hgrmh.q"}}), 7), -1);
    std::vector<int> order;
    for (const MeasureProgress &m : weak) {
        order.push_back(m.measureIndex);
    }
    EXPECT_EQ(order, (std::vector<int>{2, 6, 0, 4, 3}));
    EXPECT_EQ(weakestMeasures(measureProgress(planRuns({{100, "hgrmh.q"}}), 7), 2).size(), 2u);
}

TEST(PracticePlan, ChoosesThePassageAndTheSpeed)
{
    struct Case {
        const char *name;
        std::vector<PlanRun> runs;
        int measures;
        std::optional<PlanStep> current;
        PlanStep want;
        std::optional<double> faster;  // the speed offered
        std::optional<PlanStep> next;
        std::optional<double> share;   // of the last run over the current passage
    };
    const Case cases[] = {
        {"nothing weak", {{100, "gggg"}}, 4, {}, {{}, 0}, {}, {}, {}},
        {"no runs", {}, 4, {}, {{}, 0}, {}, {}, {}},
        {"one weak measure, never managed", {{100, "gggrg"}}, 5, {}, {{3, 3}, 80}, {}, {}, {}},
        // The weakest, then its weaker weak neighbour (of two alike the later), up to four.
        {"widened by weak neighbours", {{100, "ghrhmg"}}, 6, {}, {{1, 4}, 80}, {}, {}, {}},
        {"four at most", {{100, "rrrrrr"}}, 6, {}, {{0, 3}, 80}, {}, {}, {}},
        {"a measure not sung ends the passage", {{100, "r.rr"}}, 4, {}, {{0, 0}, 80}, {}, {}, {}},
        {"the weakest of two places", {{100, "hggr"}}, 4, {}, {{3, 3}, 80}, {}, {}, {}},
        // Managed at 70 % long ago, failed at 100 % since: back to 70 %.
        {"the speed last managed", {{70, "gg.."}, {100, "rr.."}, {100, "rr.."}, {100, "rr.."}}, 4, {}, {{0, 1}, 70},
         {}, {}, {}},
        {"the latest speed managed wins", {{60, "mm"}, {90, "gm"}, {100, "rr"}, {100, "rr"}, {100, "rr"}}, 2, {},
         {{0, 1}, 90}, {}, {}, {}},
        // A run that sang only a part of the passage managed nothing there.
        {"a part of the passage is not the passage", {{70, "g..."}, {100, "rr.."}, {100, "rr.."}, {100, "rr.."}}, 4,
         {}, {{0, 1}, 80}, {}, {}, {}},
        // After a run over the step's passage at 90 % or better: faster, and the next weak passage.
        {"mastered: faster or on", {{100, "rrgrr"}, {80, "gg..."}}, 5, PlanStep{{0, 1}, 80}, {{0, 1}, 80}, 90,
         PlanStep{{3, 4}, 80}, 100},
        {"mastered at full speed: on only", {{100, "rrgrr"}, {100, "gg..."}}, 5, PlanStep{{0, 1}, 100},
         {{0, 1}, 100}, {}, PlanStep{{3, 4}, 80}, 100},
        {"mastered, nothing else weak", {{100, "rrggg"}, {90, "gg..."}}, 5, PlanStep{{0, 1}, 90}, {{0, 1}, 90}, 100,
         {}, 100},
        {"not yet: keep going", {{100, "rrgrr"}, {80, "gh..."}}, 5, PlanStep{{0, 1}, 80}, {{0, 1}, 80}, {}, {}, 75},
        {"the last run missed the passage", {{100, "rrgrr"}, {80, "..g.."}}, 5, PlanStep{{0, 1}, 80},
         {{0, 1}, 80}, {}, {}, {}},
        {"speed steps stop at the top", {{100, "rrgrr"}, {95, "gg..."}}, 5, PlanStep{{0, 1}, 95}, {{0, 1}, 95}, 100,
         PlanStep{{3, 4}, 80}, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PlanChoice choice = planPractice(planRuns(c.runs), c.measures, c.current);
        EXPECT_EQ(choice.step.passage.first, c.want.passage.first);
        EXPECT_EQ(choice.step.passage.last, c.want.passage.last);
        EXPECT_EQ(choice.step.speedPercent, c.want.speedPercent);
        EXPECT_EQ(choice.faster ? std::optional<double>(choice.faster->speedPercent) : std::nullopt, c.faster);
        if (choice.faster) {
            EXPECT_EQ(choice.faster->passage, c.want.passage);
        }
        EXPECT_EQ(choice.next.has_value(), c.next.has_value());
        if (choice.next && c.next) {
            EXPECT_EQ(choice.next->passage.first, c.next->passage.first);
            EXPECT_EQ(choice.next->passage.last, c.next->passage.last);
            EXPECT_EQ(choice.next->speedPercent, c.next->speedPercent);
        }
        EXPECT_EQ(shareText(choice.lastShare), shareText(c.share));
    }
}

TEST(ProgressDrawing, TheStripColoursEachMeasureAndMarksItsTrend)
{
    // Twelve measures, five a row: rows of 1-5, 6-10, 11-12.
    const StripLayout layout = stripLayout(12, 34 + 5 * 14 + 3);
    ASSERT_EQ(layout.perRow, 5);
    std::vector<MeasureProgress> progress(12);
    for (int m = 0; m < 12; ++m) {
        progress[std::size_t(m)].measureIndex = m;
    }
    progress[0].share = 100;
    progress[1].share = 60;
    progress[1].trend = 20; // an arrow up
    progress[2].share = 10;
    progress[2].trend = -30; // an arrow down
    progress[3].share = 85;
    progress[3].trend = 3; // too little to show
    QStringList numbers;
    for (int m = 0; m < 12; ++m) {
        numbers << QString::number(m + 1) + (m == 5 ? "a" : "");
    }
    RecordingCanvas rec;
    paintProgressStrip(rec, layout, progress, numbers);

    const auto paths = rec.ofKind(RecordingCanvas::Kind::path);
    std::vector<RecordingCanvas::Op> cells, arrows;
    for (const auto &op : paths) {
        (op.paint.color == QColor(Qt::white) ? arrows : cells).push_back(op);
    }
    ASSERT_EQ(cells.size(), 12u);
    const QColor grey = shareColour(std::nullopt);
    const std::vector<QColor> colours{shareColour(100), shareColour(60), shareColour(10), shareColour(85),
                                      grey, grey, grey, grey, grey, grey, grey, grey};
    EXPECT_NE(shareColour(100), shareColour(60));
    EXPECT_NE(shareColour(60), shareColour(10));
    EXPECT_NE(shareColour(10), grey);
    for (int m = 0; m < 12; ++m) {
        SCOPED_TRACE(m);
        EXPECT_TRUE(cells[std::size_t(m)].paint.fill);
        EXPECT_EQ(cells[std::size_t(m)].paint.color, colours[std::size_t(m)]);
        const QRectF cell = stripCell(layout, m);
        EXPECT_TRUE(cell.contains(cells[std::size_t(m)].path.boundingRect().center()));
        EXPECT_EQ(stripMeasureAt(layout, cell.center()), m);
    }
    EXPECT_EQ(stripCell(layout, 7).topLeft(), QPointF(34 + 2 * 14, 20 + 6));
    ASSERT_EQ(arrows.size(), 2u);
    // Up: the tip above the base; down: below.
    const auto tipIsUp = [](const QPainterPath &p) { return p.elementAt(1).y < p.elementAt(0).y; };
    EXPECT_TRUE(tipIsUp(arrows[0].path));
    EXPECT_TRUE(stripCell(layout, 1).contains(arrows[0].path.boundingRect()));
    EXPECT_FALSE(tipIsUp(arrows[1].path));
    EXPECT_TRUE(stripCell(layout, 2).contains(arrows[1].path.boundingRect()));
    // Each row is led by its first measure's number.
    QStringList labels;
    for (const auto &op : rec.ofKind(RecordingCanvas::Kind::text)) {
        labels << op.text;
        EXPECT_LT(op.at.x(), layout.labelWidth);
    }
    EXPECT_EQ(labels, (QStringList{"1", "6a", "11"}));
    // Between the cells and outside them there is no measure.
    EXPECT_EQ(stripMeasureAt(layout, {10, 5}), -1);
    EXPECT_EQ(stripMeasureAt(layout, {34 + 3, 20 + 3}), -1); // the gap between rows
    EXPECT_EQ(stripMeasureAt(layout, {34 + 3 * 14 + 3, 2 * 26 + 3}), -1); // after the last measure
    EXPECT_EQ(layout.height(), 3 * 20 + 2 * 6);

    // Widths and measures: cells widen for a short piece, and a piece that fits stays on one row.
    struct Fit {
        int measures;
        double width;
        double cell;
        int perRow;
    };
    const Fit fits[] = {{16, 536, 28, 17}, {30, 536, 16, 31}, {100, 536, 14, 35}, {1, 536, 28, 17}, {3, 10, 14, 1}};
    for (const Fit &f : fits) {
        SCOPED_TRACE(f.measures);
        const StripLayout l = stripLayout(f.measures, f.width);
        EXPECT_EQ(l.cell, f.cell);
        EXPECT_EQ(l.perRow, f.perRow);
        EXPECT_LE(l.labelWidth + std::min(l.perRow, f.measures) * l.cell, std::max(f.width, l.labelWidth + l.cell));
    }
}

TEST(ProgressDrawing, TheChartRisesWithTheShareInTune)
{
    std::vector<RunSummary> runs(3);
    runs[0].inTunePercent = 40;
    runs[1].inTunePercent = 65;
    runs[2].inTunePercent = 92;
    RecordingCanvas rec;
    paintShareChart(rec, QSizeF(300, 70), runs);
    const auto dots = rec.ofKind(RecordingCanvas::Kind::oval);
    ASSERT_EQ(dots.size(), 3u);
    EXPECT_GT(dots[0].rect.center().y(), dots[1].rect.center().y());
    EXPECT_GT(dots[1].rect.center().y(), dots[2].rect.center().y());
    EXPECT_LT(dots[0].rect.center().x(), dots[2].rect.center().x());
    EXPECT_EQ(dots[2].paint.color, shareColour(92));
    const auto lines = rec.ofKind(RecordingCanvas::Kind::path);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].path.elementCount(), 3);
    EXPECT_FALSE(lines[0].paint.fill);
    // Only the latest runs are drawn.
    std::vector<RunSummary> many(std::size_t(chartRuns) + 25);
    RecordingCanvas more;
    paintShareChart(more, QSizeF(300, 70), many);
    EXPECT_EQ(more.ofKind(RecordingCanvas::Kind::oval).size(), std::size_t(chartRuns));
}
