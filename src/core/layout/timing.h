#pragma once
// Divisions to milliseconds. The tempo in force gives the length of a quarter
// note as an exact quotient (60000 times the beat unit over 4 times the beats
// per minute); a length in divisions is converted with it in 128-bit integers
// and rounded once at the end, halves away from zero, so that fine divisions
// (768 or 10080 to the quarter) keep their exact length.
//
// The speed is never the score's: every time asked for here is at the speed
// its caller plays at (100 the written tempo). The tempo comes from the
// score's tempo map at a position: every tempo written into the score holds
// from its place until the next, and a fermata stretches what it holds (the
// caller says whether fermatas are held).
#include <cstdint>
#include <utility>
#include <vector>

class Measure;
class Note;
class PartCurrentParameters;
class Score;
class ScoreTempo;

// The length of a quarter note as the exact quotient numerator / denominator milliseconds.
struct QuarterLength {
    std::int64_t numerator = 1000;
    std::int64_t denominator = 1;
};

// Settles the score's tempo and metre from what it was read with (defaults for
// what the file leaves out, each logged).
void settleTempo(Score &score);
// Whole milliseconds per division of the score's divisions; 500 when divisions are unknown.
int millisecondsPerDivision(const ScoreTempo &tempo);

// The quarter's length in force at division `division` (in the score's divisions) of measure measureIndex.
QuarterLength quarterAt(const Score &score, int measureIndex, int division);
// The quarter's length in force `quarters` quarter notes after the start of measure measureIndex.
QuarterLength quarterAtPosition(const Score &score, int measureIndex, double quarters);

// Settles the tempo map once the notes have their places: every metronome mark and
// sound tempo of the score in force from its place (where parts disagree within a
// measure, the first part's), and the stretches held under fermatas.
void settleTempoChanges(Score &score);

// Milliseconds from quarter `from` to quarter `to` of measure measureIndex at
// speedPercent, through every tempo change and (with holdFermatas) every hold
// between them; INT_MAX at speed 0.
int spanMilliseconds(const Score &score, int measureIndex, double from, double to, double speedPercent,
                     bool holdFermatas = true);

// Milliseconds of a number of a part's divisions from the start of measure
// measureIndex at speedPercent; INT_MAX at speed 0, 0 without part parameters.
int partMilliseconds(const PartCurrentParameters *part, int measureIndex, int divisions, double speedPercent,
                     bool holdFermatas = true);
// The measure's length at speedPercent; 0 before layout, INT_MAX at speed 0.
int measureMilliseconds(const Measure &measure, double speedPercent, bool holdFermatas = true);
// Where the note starts in its measure at speedPercent; 0 before layout.
int noteDelayMilliseconds(const Note &note, double speedPercent, bool holdFermatas = true);
// A number of divisions of the note's part, counted from its measure's start, at speedPercent.
int noteMilliseconds(const Note &note, int divisions, double speedPercent, bool holdFermatas = true);
// How long the note sounds, from its start to its end, at speedPercent (held under a fermata with holdFermatas).
int noteLengthMilliseconds(const Note &note, double speedPercent, bool holdFermatas = true);

// How the play line crosses a measure whose pace changes within it: points
// (share of the measure's time, share of its width) from (0, 0) to (1, 1);
// empty when it crosses at one pace.
std::vector<std::pair<double, double>> measurePace(const Score &score, int measureIndex, bool holdFermatas);
// Maps a share of the measure's time to a share of its width along a pace (itself when the pace is empty).
double shareOfWidth(const std::vector<std::pair<double, double>> &pace, double shareOfTime);

// Milliseconds of divisions when a quarter (divisionsPerQuarter divisions) lasts
// quarterMsNumerator / quarterMsDenominator milliseconds, at speedPercent (100
// is the written tempo); INT_MAX at a speed of 0 or not a number, and the
// result held within an int.
int divisionsToMilliseconds(int divisions, std::int64_t divisionsPerQuarter, std::int64_t quarterMsNumerator,
                            std::int64_t quarterMsDenominator, double speedPercent);

// Whole milliseconds per division at tempo beats of beatUnit (4 a quarter) a
// minute and divisionsPerQuarter divisions; the result held within an int.
int millisecondsPerDivisionAt(std::int64_t tempo, std::int64_t beatUnit, std::int64_t divisionsPerQuarter);
