#pragma once
// Practice tracks: for each sung part a track with that part in front and the
// others behind it, one track of all parts, and on request each part left out.
// Rendered offline through the real playback path and written with TrackWriter.
#include "core/audio/offline_render.h"
#include "core/audio/track_export.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class Score;

struct PracticeTrackOptions {
    TrackFormat format = TrackFormat::mp3;
    double othersPercent = 30; // level of the other parts in a part's track
    bool minus = false;        // also a track for each part without it
    bool asWritten = true;
    int transpose = 0;         // semitones the sound is moved
    Preset preset{QString()};  // voice levels (all sung parts sound whatever its switches say)
};

// One track to write: its name (tag title and file name) and the level factor of each part.
struct PracticeTrackPlan {
    QString name;     // "Soprano", "Alle stemmer", "Uten Soprano"
    QString fileName; // "<title> - <name>.<suffix>", made safe
    std::vector<double> partLevels;
};

// The tracks of the score's sung parts in the order they are written; empty without a sung part.
std::vector<PracticeTrackPlan> planPracticeTracks(const Score &score, const PracticeTrackOptions &options);

struct PracticeTracksResult {
    QStringList written; // full paths, in plan order
    QStringList errors;  // one line per track that could not be written
    bool cancelled = false;
};

// Writes the planned tracks into outDir (which must exist) with the engine and player given (samples
// loaded). progress gets (track index, track count, share of that track) and cancels by returning
// false: the track under way leaves no file. A track that fails is listed in errors and the rest go on.
PracticeTracksResult writePracticeTracks(Score &score, SdlAudioEngine &engine, SoundPlayer &player,
                                         const QString &outDir, const PracticeTrackOptions &options,
                                         const std::function<bool(int, int, double)> &progress = {});
