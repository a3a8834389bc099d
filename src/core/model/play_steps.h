#pragma once
// The order of play as the score keeps it: the measures in the order they
// sound, as steps of a measure and its pass, with the ending brackets drawn
// over them. The model only holds it; core/layout/play_order works it out from
// the bar lines and jump marks once the score is read.
#include <QString>
#include <vector>

class Score;

struct PlayStep {
    int measure = 0; // index into every part's measures
    int pass = 1;    // 1 the first time this measure sounds, 2 the second ...
    bool operator==(const PlayStep &) const = default;
};

// One ending bracket over the measures first .. last (indices).
struct EndingBracket {
    int first = 0;
    int last = 0;
    QString label;            // as printed: "1.", "1, 2."
    std::vector<int> passes;  // the passes it is played on
    bool closed = true;       // a hook down at its end (stop); open (discontinue) when false
};

class PlayOrder {
public:
    // Longest sequence accepted, as a multiple of the measures: beyond it the marks are taken for a mistake.
    static constexpr int maxStepsPerMeasure = 32;
    // Most times a repeat is taken (a larger times attribute is cut to this).
    static constexpr int maxRepeatTimes = 16;

    std::vector<PlayStep> steps;
    std::vector<EndingBracket> endings;
    // Number of measures the order was made for.
    int measureCount = 0;
    // What was wrong with the marks, one text per stretch played straight through ("" when nothing).
    QString problems;

    // Every measure once, left to right.
    static PlayOrder straight(int measureCount);

    // The index of the first step that plays measure; -1 when no step does.
    int firstStepOf(int measure) const;
    // The index of the last step that plays measure; -1 when no step does.
    int lastStepOf(int measure) const;
    // How many steps play measure (0 outside the score).
    int timesPlayed(int measure) const;
    // The pass measure has at step `from` or next after it, else the last it had; 0 when it never sounds.
    int passAt(int measure, int from) const;
    // True when step s is followed by the next measure of the score (false at a jump and at the end).
    bool continuesAfter(int s) const;
    // The last measure index reached from step s without a jump (s's own measure when it jumps after it).
    int straightRunEnd(int s) const;
    // True when some measure plays more than once or the order leaves the score's order.
    bool hasRepeats() const { return _jumps; }
    // The measure numbers of the steps, as the first part names them (for --info).
    std::vector<QString> measureNumbers(const Score &score) const;

    // Fills the look-up tables from steps; called by the makers above and below.
    void index();

private:
    std::vector<int> _offsets;       // per measure: where its step indices begin in _stepsOf
    std::vector<int> _stepsOf;       // step indices grouped by measure, ascending
    std::vector<int> _runEnd;        // per step: straightRunEnd
    bool _jumps = false;
};

