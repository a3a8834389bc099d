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
#include "core/model/play_steps.h"

#include <QString>
#include <vector>

class Score;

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

// The marks of every measure of the score, the parts taken together.
std::vector<RepeatMarks> repeatMarksOf(const Score &score);
// The order the marks give; a structure that cannot be played goes straight through there (told in problems).
PlayOrder playOrderFrom(std::vector<RepeatMarks> marks);
// The order of play of the score as written (logs one line when its marks had to be passed over).
PlayOrder playOrderOf(const Score &score);
// "1st", "2nd", "3rd", "4th" ...: the ordinal of a pass.
QString passOrdinal(int pass);
