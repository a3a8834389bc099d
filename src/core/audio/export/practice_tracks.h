#pragma once
// Practice tracks: for each sung part a track with that part in front and the
// others behind it, one track of all parts, and on request each part left out.
// Rendered offline through the real playback path and written with TrackWriter.
#include "core/audio/export/offline_render.h"
#include "core/audio/export/track_export.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <vector>

class Score;

struct PracticeTrackOptions {
    TrackFormat format = TrackFormat::mp3;
    double othersPercent = 30; // level of the other parts in a part's track
    bool minus = false;        // also a track for each part without it
    bool asWritten = true;
    bool holdFermatas = true; // notes under a fermata held, or played in time
    int transpose = 0;         // semitones the sound is moved
    double speedPercent = 100; // 100 the written tempo
    double volumePercent = 50;
    Preset preset{QString()};  // voice levels (all sung parts sound whatever its switches say)
    double accompanimentPercent = 0; // level of the accompaniment under every track; 0 leaves it out
};

// One track to write: its name (tag title and file name) and the level factor of each part.
struct PracticeTrackPlan {
    QString name;     // "Soprano", "All voices", "Without Soprano" (in the language shown)
    QString fileName; // "<title> - <name>.<suffix>", made safe
    std::vector<double> partLevels;
};

// The tracks of the score's sung parts in the order they are written; empty without a sung part.
std::vector<PracticeTrackPlan> planPracticeTracks(const Score &score, const PracticeTrackOptions &options);

// "Done: N files in <folder>" (or "Stopped: ..." when cancelled) in the language shown, the noun in
// the number the count asks for. Never fails.
QString practiceTracksOutcomeText(int count, const QString &folder, bool cancelled);

// What the tracks carry that the singer may not expect, one sentence each in the language shown:
// the transposition and the accompaniment's level; empty when the sound is neither moved nor accompanied.
QStringList practiceTrackSettingsWords(const PracticeTrackOptions &options);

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

// The practice tracks written on a thread of its own (moved there by the caller; run() starts it):
// the score read again by readScore on that thread, its own offline engine and sound player, so
// nothing it touches is shared with the window's playing.
class PracticeTrackExport : public QObject {
    Q_OBJECT
public:
    // Reads a score into the one given; "" when it was read, else the error the singer sees.
    using ScoreReading = std::function<QString(Score &)>;

    PracticeTrackExport(ScoreReading readScore, const QString &outDir, const PracticeTrackOptions &options,
                        double speedPercent, double volumePercent);

    // Asks the export to stop (from any thread): the track under way leaves no file.
    void cancel() { _cancelled = true; }

public slots:
    // Reads, renders and writes; ends with finished().
    void run();

signals:
    // Share done in thousandths, and the name of the track under way.
    void progressed(int permille, const QString &track);
    void finished(const QStringList &written, const QStringList &errors, bool cancelled);

private:
    ScoreReading _readScore;
    QString _outDir;
    PracticeTrackOptions _options;
    double _speed;
    double _volume;
    std::atomic<bool> _cancelled{false};
};
