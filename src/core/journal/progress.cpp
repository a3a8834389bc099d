/*
 * Turns the runs of one part into a table with one entry per measure, and picks the weak measures
 * from it. measureProgress walks the runs newest first. Each measure's first runsPerMeasure graded
 * tallies go to its share, and up to trendRuns older ones within trendDays go to a comparison sum;
 * the difference between the two is the trend. weakestMeasures then filters and orders that table.
 */
#include "core/journal/progress.h"

#include <algorithm>

namespace {

// Running totals over the runs added so far; percent is none until a note is added.
struct ShareSum {
    int notes = 0;
    int inTune = 0;
    int runs = 0;
    std::optional<double> percent() const
    {
        return notes > 0 ? std::optional<double>(100.0 * inTune / notes) : std::nullopt;
    }
};

} // namespace

std::vector<MeasureProgress> measureProgress(const std::vector<RunTallies> &runs, int measureCount)
{
    // The max keeps a negative measureCount to an empty table.
    std::vector<MeasureProgress> out(std::size_t(std::max(0, measureCount)));
    for (int i = 0; i < measureCount; ++i) {
        out[std::size_t(i)].measureIndex = i;
    }
    if (runs.empty() || measureCount <= 0) {
        return out;
    }
    // The window counts back from the latest run's end, not from now, so a break in practice does
    // not empty it.
    const QDateTime trendFrom = runs.back().run.when.addDays(-trendDays);
    std::vector<ShareSum> latest(out.size()), earlier(out.size());
    // Newest first: each measure takes its latest runs, then the ones before them.
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        for (const MeasureTally &t : run->measures) {
            if (t.measureIndex < 0 || t.measureIndex >= measureCount || t.notes <= 0) {
                continue;
            }
            const std::size_t m = std::size_t(t.measureIndex);
            // Once a measure's latest sum holds runsPerMeasure runs, its older tallies go to
            // earlier.
            ShareSum &target = latest[m].runs < runsPerMeasure ? latest[m] : earlier[m];
            // Earlier sums stop at trendRuns runs and ignore runs that ended before trendFrom.
            if (&target == &earlier[m] && (earlier[m].runs >= trendRuns || run->run.when < trendFrom)) {
                continue;
            }
            target.notes += t.notes;
            target.inTune += t.inTune;
            ++target.runs;
        }
    }
    for (std::size_t m = 0; m < out.size(); ++m) {
        out[m].share = latest[m].percent();
        out[m].runs = latest[m].runs;
        const std::optional<double> before = earlier[m].percent();
        if (out[m].share && before) {
            // For example, a latest share of 90 against an earlier 70 gives a trend of +20 points.
            out[m].trend = *out[m].share - *before;
        }
    }
    return out;
}

std::vector<MeasureProgress> weakestMeasures(const std::vector<MeasureProgress> &progress, int most)
{
    std::vector<MeasureProgress> weak;
    for (const MeasureProgress &p : progress) {
        if (p.share && *p.share < weakShare) {
            weak.push_back(p);
        }
    }
    // stable_sort keeps equal shares in measure order; every kept entry has a share to compare.
    std::stable_sort(weak.begin(), weak.end(),
                     [](const MeasureProgress &a, const MeasureProgress &b) { return *a.share < *b.share; });
    // A negative most keeps every weak measure; most 0 returns none.
    if (most >= 0 && int(weak.size()) > most) {
        weak.resize(std::size_t(most));
    }
    return weak;
}
