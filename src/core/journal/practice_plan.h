#pragma once
// The practice plan: "Practise the weak spots" takes the weakest passage of the
// latest runs (the weakest measure and up to three weak neighbours), and a
// speed the singer has already managed there at 80 % in tune or better (80 %
// of the tempo when never). Once a run over the passage is 90 % in tune, it
// offers the next step of speed and the next weak passage. Pure functions of
// the journal's runs, so every choice can be checked from a table.
#include "core/journal/plan_step.h"
#include "core/journal/progress.h"

#include <optional>
#include <vector>

// The longest passage the plan sets.
inline constexpr int longestPassage = 4;
// The speed of a passage never managed; the steps up, and the top.
inline constexpr double planStartSpeed = 80;
inline constexpr double planSpeedStep = 10;
inline constexpr double planTopSpeed = 100;
// A run at this share in tune over the passage manages its speed; at masteredShare the plan moves on.
inline constexpr double managedShare = 80;
inline constexpr double masteredShare = 90;

// The weakest passage of the progress: the weakest measure below weakShare, widened by its
// weaker weak neighbour until longestPassage measures or no weak neighbour is left.
// Measures of the passages in avoid are never taken. Invalid when no measure is weak.
Passage weakestPassage(const std::vector<MeasureProgress> &progress, const std::vector<Passage> &avoid = {});

// The share in tune of run over passage; none when the run did not grade every measure of it that has notes.
std::optional<double> passageShare(const RunTallies &run, const Passage &passage);

// The speed of the latest run (runs oldest first) that sang passage at managedShare or better;
// planStartSpeed when none did.
double managedSpeed(const Passage &passage, const std::vector<RunTallies> &runs);

struct PlanChoice {
    // The loop to set: a new one, or the current one kept. Its passage is invalid when nothing is weak.
    PlanStep step;
    // After a run at masteredShare or better over the step: its passage one speed step faster (not above planTopSpeed)...
    std::optional<PlanStep> faster;
    // ...and the next weak passage.
    std::optional<PlanStep> next;
    // The share in tune of the latest run over the step's passage, when it sang it.
    std::optional<double> lastShare;
};

// What to practise now, from the runs (oldest first) of a part of measureCount measures: without
// a current step, the weakest passage at its managed speed; with one, that step, and after a run
// over it at masteredShare or better the offers to go faster or on.
PlanChoice planPractice(const std::vector<RunTallies> &runs, int measureCount, const std::optional<PlanStep> &current);
