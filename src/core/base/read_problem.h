#pragma once
// What can be wrong with a score that is read, in the words a singer is told
// (the Dictionary gives them in each language), and where: the measure and
// the part. The reader's own account (which element, which level) is the
// error's detail, for the log only.
#include <QString>

#include <stdexcept>

enum class ReadProblem {
    notXml,             // the text is no XML document
    notPartwise,        // a timewise score
    notMusicXml,        // XML, but no MusicXML score
    noDuration,         // a note's duration is missing, negative or no number
    noPitch,            // a note with neither a pitch nor a rest
    unreadablePitch,    // a pitch whose alteration is no number
    loneChordNote,      // a chord note with no note before it
    unreadableDivisions,// divisions that are no whole number
    unreadableMark,     // a dynamics mark that names none
    tooLong,            // durations past any length that can be played
    moreMeasures,       // a part with more measures than the first part
    hugeChord,          // a chord of more notes than any choir sings
    noSungPart,         // nothing in the score is for singers
    unreadable,         // anything else the reader could not make sense of
};

// A reading error: the problem and its place for the singer; what() the
// reader's detail until the load path puts the singer's sentence there.
class ReadProblemError : public std::runtime_error {
public:
    ReadProblemError(ReadProblem problem, const QString &detail, const QString &measure = {}, const QString &part = {})
        : std::runtime_error(detail.toStdString()), problem(problem), measure(measure), part(part)
    {
    }
    ReadProblem problem;
    QString measure; // the measure's number as written; "" when the problem is not in one
    QString part;    // the part's voice name or name; "" when the problem is not in one
};
