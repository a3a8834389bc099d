#pragma once
// The order of play: the measures in the order they sound when the music is
// played as written, with repeats (and their times), first and second endings,
// da capo and dal segno with fine, to coda and coda. It is worked out once per
// score from the bar lines and jump marks of its parts; playback steps through
// it, the view draws the ending brackets and the pass from it.
//
// A step is a measure index of the parts and its pass: the how-manieth time
// that measure sounds (1 the first time). A stretch written in a way that
// cannot be played (an ending without a repeat, a repeat inside an ending) is
// played straight through, with one log line for the score.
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

// What one measure says about the order of play, over all parts together.
struct RepeatMarks {
    QString number;               // the measure's number as written (for the log)
    bool forward = false;         // |: at its start
    int backward = 0;             // :| at its end: the times the passage sounds in all (0: no repeat)
    bool backwardAfterJump = false;
    bool endingStarts = false;    // an ending bracket starts with this measure
    QString endingNumber;         // its passes as written ("1, 2")
    QString endingText;           // its printed text ("1.")
    int endingEnds = 0;           // an ending ends with this measure: 1 stop (hook), 2 discontinue (none)
    QString segno, coda, toCoda, dalSegno;
    bool daCapo = false;
    bool fine = false;
    int codaSigns = 0;            // coda signs not told apart by sound or words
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

// The marks of every measure of the score, the parts taken together.
std::vector<RepeatMarks> repeatMarksOf(const Score &score);
// The order the marks give; a structure that cannot be played goes straight through there (told in problems).
PlayOrder playOrderFrom(std::vector<RepeatMarks> marks);
// The order of play of the score as written (logs one line when its marks had to be passed over).
PlayOrder playOrderOf(const Score &score);
// "1st", "2nd", "3rd", "4th" ...: the ordinal of a pass.
QString passOrdinal(int pass);
