/*
 * Picks what to practise from the journal's runs. weakestPassage finds the lowest measure below
 * weakShare in a measureProgress table and grows it toward weak neighbours. passageShare scores
 * one run over a passage, and managedSpeed searches the runs newest first for a speed sung well
 * enough. planPractice combines them: without a valid current step it builds a new one; otherwise
 * it keeps the step and, when the latest run mastered it, offers a faster step and a next passage.
 * Runs must be given oldest first.
 */
#include "core/journal/practice_plan.h"

#include <algorithm>

namespace {

// True when any passage in avoid covers measure; an empty avoid list excludes nothing.
bool planAvoided(int measure, const std::vector<Passage> &avoid)
{
    return std::any_of(avoid.begin(), avoid.end(), [measure](const Passage &p) { return p.contains(measure); });
}

// The share of measure when it is weak and may be taken; none otherwise.
std::optional<double> planWeakShare(const std::vector<MeasureProgress> &progress, int measure,
                                    const std::vector<Passage> &avoid)
{
    // Out-of-range indexes count as not weak, so the widening loop below can probe one past either
    // end without its own bounds check.
    if (measure < 0 || measure >= int(progress.size()) || planAvoided(measure, avoid)) {
        return std::nullopt;
    }
    const std::optional<double> share = progress[std::size_t(measure)].share;
    // A measure no run graded has no share and is never weak; one at exactly weakShare is not weak
    // either.
    return share && *share < weakShare ? share : std::nullopt;
}

} // namespace

Passage weakestPassage(const std::vector<MeasureProgress> &progress, const std::vector<Passage> &avoid)
{
    int seed = -1;
    double lowest = weakShare;
    for (int m = 0; m < int(progress.size()); ++m) {
        const std::optional<double> share = planWeakShare(progress, m, avoid);
        // The first weak measure seeds the passage, and only a strictly lower share replaces it,
        // so equal shares keep the earliest: shares 70, 60, 60 give seed 1.
        if (share && (seed < 0 || *share < lowest)) {
            seed = m;
            lowest = *share;
        }
    }
    if (seed < 0) {
        return {};
    }
    // Seed 5, with share 50 at measure 4 and 60 at measure 6: measure 4 joins first, then measures
    // 3 and 6 are compared, until four measures or no weak neighbour.
    Passage p{seed, seed};
    while (p.last - p.first + 1 < longestPassage) {
        const std::optional<double> left = planWeakShare(progress, p.first - 1, avoid);
        const std::optional<double> right = planWeakShare(progress, p.last + 1, avoid);
        if (!left && !right) {
            break;
        }
        // The weaker neighbour joins; of two alike, the one after (the music goes on there).
        if (left && (!right || *left < *right)) {
            --p.first;
        } else {
            ++p.last;
        }
    }
    return p;
}

std::optional<double> passageShare(const RunTallies &run, const Passage &passage)
{
    if (!passage.valid()) {
        return std::nullopt;
    }
    int notes = 0, inTune = 0, measures = 0;
    for (const MeasureTally &t : run.measures) {
        // Only tallies with notes add to the totals and to the measure count compared below with
        // the passage's length.
        if (passage.contains(t.measureIndex) && t.notes > 0) {
            notes += t.notes;
            inTune += t.inTune;
            ++measures;
        }
    }
    // A run that stopped inside the passage (or began in it) did not sing it.
    if (notes == 0 || measures < passage.last - passage.first + 1) {
        return std::nullopt;
    }
    // For example, 18 of 24 notes in tune gives 75.
    return 100.0 * inTune / notes;
}

double managedSpeed(const Passage &passage, const std::vector<RunTallies> &runs)
{
    // Newest first, so the latest run at managedShare decides even when an older run managed a
    // higher speed; a recorded speed of 0 or less is passed over.
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        const std::optional<double> share = passageShare(*run, passage);
        if (share && *share >= managedShare && run->run.speedPercent > 0) {
            return run->run.speedPercent;
        }
    }
    return planStartSpeed;
}

PlanChoice planPractice(const std::vector<RunTallies> &runs, int measureCount, const std::optional<PlanStep> &current)
{
    PlanChoice choice;
    const std::vector<MeasureProgress> progress = measureProgress(runs, measureCount);
    if (!current || !current->passage.valid()) {
        choice.step.passage = weakestPassage(progress);
        // A speed of 0 goes with the invalid passage when nothing is weak.
        choice.step.speedPercent = choice.step.passage.valid() ? managedSpeed(choice.step.passage, runs) : 0;
        return choice;
    }
    choice.step = *current;
    // Without runs the current step comes back unchanged, with no lastShare.
    if (runs.empty()) {
        return choice;
    }
    choice.lastShare = passageShare(runs.back(), current->passage);
    // lastShare is set even below masteredShare, so it can be shown; only a mastered run brings
    // offers.
    if (!choice.lastShare || *choice.lastShare < masteredShare) {
        return choice;
    }
    if (current->speedPercent < planTopSpeed) {
        // For example, 95 becomes min(100, 105) = 100; at 100 or above no faster step is offered.
        choice.faster = PlanStep{current->passage, std::min(planTopSpeed, current->speedPercent + planSpeedStep)};
    }
    // Avoiding the current passage keeps next from offering the same measures; next stays empty
    // when nothing else is weak.
    const Passage next = weakestPassage(progress, {current->passage});
    if (next.valid()) {
        choice.next = PlanStep{next, managedSpeed(next, runs)};
    }
    return choice;
}
