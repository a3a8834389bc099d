#pragma once
// Singing along: what the microphone heard, laid on the music the singer heard
// at that moment. Playback tells which measure sounded from which frame; each
// estimate of the microphone is placed in its measure (for drawing over the
// staff) and on the score's straight timeline (for grading at the end). The
// same grading as the command line's.
#include "core/audio/singing/grading.h"
#include "core/audio/singing/microphone.h"

#include <vector>

// How near the written note a sung moment is.
enum class SungAccuracy { silent, inTune, near, off };

struct SungPoint {
    int measureIndex = 0;
    double fraction = 0; // of the measure's length, 0..1
    double midi = 0;     // what was heard; 0 in silence
    bool clear = false;  // clearly pitched (only then is it drawn)
    double scoreMs = 0;  // on the straight timeline of the score at the grading speed
    int writtenMidi = 0; // the note that sounded then in the singer's part; 0 in a rest
    SungAccuracy accuracy = SungAccuracy::silent;
    // Which scheduling of its measure it was heard in (counts up through the session): a measure
    // sung again (a repeat, a loop, a new start) replaces what was heard there before.
    int round = 0;
};

// Within this many cents a sung moment is drawn as near (between in tune and off).
inline constexpr double nearCents = 100;

class SingAlongSession {
public:
    // The singer's part at the speed playback uses (percent).
    SingAlongSession(const Part &part, double speedPercent, bool holdFermatas = true);

    // Playback scheduled measure index from startFrame for lengthFrames frames (a repeat schedules a measure again).
    void measureScheduled(int index, AudioFrame startFrame, AudioFrame lengthFrames);
    // Places the estimates; those outside every scheduled measure are dropped. Gives the new points.
    std::vector<SungPoint> add(const std::vector<ClockedPitch> &estimates);
    // Everything placed so far.
    const std::vector<SungPoint> &points() const { return _points; }
    // The grades of the measures played so far, each as last sung there (the rest of the part is not counted).
    Grading grade() const;
    // Forgets what was heard and scheduled (a new run).
    void clear();

    const std::vector<WrittenNote> &notes() const { return _notes; }

private:
    struct Scheduled {
        int index;
        AudioFrame start;
        AudioFrame length;
        int round;
    };
    const WrittenNote *noteAt(double scoreMs) const;

    std::vector<WrittenNote> _notes;
    std::vector<double> _measureStartMs; // straight timeline, one more than measures
    std::vector<Scheduled> _schedule;    // in order of start
    std::vector<SungPoint> _points;
    int _rounds = 0;
};
