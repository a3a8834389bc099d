#pragma once
// Grading a sung take against the written notes of one part: for each note the
// median pitch sung while it should sound, how far that lies from the written
// pitch, and how early or late the singer reached it. The live view and the
// command line share this code.
#include "core/audio/singing/pitch_tracker.h"
#include "core/model/music_model.h"

#include <QString>
#include <optional>
#include <vector>

struct WrittenNote {
    int measureIndex = 0;
    QString measureNumber;
    int midi = 0;
    double startMs = 0; // from the start of the score, at the grading speed
    double endMs = 0;
    // False when the note before has the same pitch and follows without a rest:
    // its start is not heard as a change of pitch, so it has no onset to grade.
    bool onsetHeard = true;
};

// Where each measure of the part starts on the score's straight timeline at
// speedPercent (ms from the start, fermatas held or not), with one more entry for the end.
std::vector<double> measureStartsMs(const Part &part, double speedPercent = 100, bool holdFermatas = true);

// The notes the singer of the part sings, at speedPercent: the upper note of a
// chord, sub-voice 1, tied notes joined. Empty for a part without notes.
std::vector<WrittenNote> writtenNotes(const Part &part, double speedPercent = 100, bool holdFermatas = true);

struct NoteGrade {
    WrittenNote note;
    std::optional<double> sungMidi;    // median over the note's middle; none when nothing pitched was heard
    std::optional<double> centsOff;    // sung less written
    std::optional<double> onsetErrorMs; // positive: late
    bool inTune = false;
};

struct GradeSummary {
    int notes = 0;
    int sung = 0;   // notes with a sung pitch
    int inTune = 0;
    double inTunePercent = 0; // of all written notes
    std::optional<double> medianCentsOff;
    std::optional<double> medianOnsetMs;
    int late = 0;  // onset more than lateOrEarlyMs after the note
    int early = 0; // onset more than lateOrEarlyMs before it
    // Measures with the most misses (out of tune, not sung, late or early), most first: measure index and misses.
    std::vector<std::pair<int, int>> worstMeasures;
};

struct Grading {
    std::vector<NoteGrade> notes;
    GradeSummary summary;
};

// Within this many cents of the written pitch a note is in tune.
inline constexpr double inTuneCents = 50;
// Onsets further off than this count as late or early.
inline constexpr double lateOrEarlyMs = 100;

// Grades the estimates of a take against the notes; a take sample at time t
// belongs to score time t - offsetMs (the delay of the recording).
Grading gradeTake(const std::vector<WrittenNote> &notes, const std::vector<PitchEstimate> &estimates,
                  double offsetMs = 0);
