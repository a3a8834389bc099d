#pragma once
// What the journal's runs say about each measure of a part: how much of it was
// sung in tune the last time a run reached it (a measure looped alone has its
// own latest run), and whether that is rising or falling against the runs
// before it in the last days. The last time counts whole, so a measure sung
// well now is no longer weak: the singer sees each good run take effect, and
// the trend keeps the history. Pure functions of the runs.
#include "core/journal/practice_journal.h"

#include <optional>
#include <vector>

// The latest runs the progress and the plan look at (a long history costs no more than this).
inline constexpr int recentRuns = 40;
// A measure's share is of its latest this many runs; its trend against up to trendRuns before them.
inline constexpr int runsPerMeasure = 1;
inline constexpr int trendRuns = 3;
// Earlier runs count for the trend only from this many days before the latest run.
inline constexpr int trendDays = 14;
// Below this share in tune a measure is weak.
inline constexpr double weakShare = 80;

struct MeasureProgress {
    int measureIndex = 0;
    std::optional<double> share; // percent in tune over the latest runs that graded it; none when none did
    std::optional<double> trend; // share less that of the runs before (points); none without them
    int runs = 0;                // runs the share is taken over
};

// One entry per measure (0..measureCount-1) from runs given oldest first.
std::vector<MeasureProgress> measureProgress(const std::vector<RunTallies> &runs, int measureCount);

// The measures whose share is below weakShare, weakest first (equal shares in the order of the music), at most `most`.
std::vector<MeasureProgress> weakestMeasures(const std::vector<MeasureProgress> &progress, int most);
