#pragma once
// Divisions to milliseconds. The tempo in force gives the length of a quarter
// note as an exact quotient (60000 times the beat unit over 4 times the beats
// per minute); a length in divisions is converted with it in 128-bit integers
// and rounded once at the end, halves away from zero, so that fine divisions
// (768 or 10080 to the quarter) keep their exact length. The members of
// ScoreCurrentParameters and PartCurrentParameters that give times are
// defined in timing.cpp.
#include <cstdint>

// Milliseconds of divisions when a quarter (divisionsPerQuarter divisions) lasts
// quarterMsNumerator / quarterMsDenominator milliseconds, at speedPercent (100
// is the written tempo); INT_MAX at a speed of 0 or not a number, and the
// result held within an int.
int divisionsToMilliseconds(int divisions, std::int64_t divisionsPerQuarter, std::int64_t quarterMsNumerator,
                            std::int64_t quarterMsDenominator, double speedPercent);

// Whole milliseconds per division at tempo beats of beatUnit (4 a quarter) a
// minute and divisionsPerQuarter divisions; the result held within an int.
int millisecondsPerDivisionAt(std::int64_t tempo, std::int64_t beatUnit, std::int64_t divisionsPerQuarter);
