#pragma once
// Singing along while the score plays: the microphone opened for the singer's
// voice, its estimates laid on the measures playback schedules (one session
// per part of that voice), new points handed on for drawing as they come, and
// at pause or end the grades of the run. A run lasts from a press of play to
// the end of the sound it started; the take of the run is kept in memory only,
// and written as a WAV file when the singer asks, lined up with the music so
// that `--grade` reads it at offset 0.
#include "core/audio/singing/microphone.h"
#include "core/audio/singing/singalong.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Playback;
class Score;

struct SingAlongResult {
    int partIndex = -1; // the part of the voice graded (the one sung best, with several)
    QString partName;
    Grading grading;
};

class SingAlongRun : public QObject {
    Q_OBJECT
public:
    // How often the microphone's estimates are fetched while listening.
    static constexpr int pollMs = 10;

    // clock: the engine playback plays on; both must outlive the run.
    SingAlongRun(Score &score, Playback &playback, const AudioEngine &clock, QObject *parent = nullptr);
    ~SingAlongRun() override;

    // The capture devices there are; tests replace it to play a machine without any.
    static inline std::function<QStringList()> captureDevices = [] { return Microphone::captureDevices(); };

    // The parts the singer of voice (0 soprano .. 3 bass) sings: its own parts, solo parts for the
    // soprano, and paired parts (S/A, T/B) for the upper voice of the pair. Empty when there are none.
    static std::vector<int> partsOfVoice(const Score &score, int voice);

    // Opens the microphone for the parts of voice and starts listening. offsetMs: the singer's own delay
    // (calibration); transpose: the semitones the sound is moved (what is sung is read back onto the
    // written notes). Gives "" when listening, else why not, in words for the singer.
    QString start(int voice, double offsetMs, int transpose = 0);
    // Closes the microphone and drops the take.
    void stop();
    bool isListening() const { return _mic && _mic->isOpen(); }
    const std::vector<int> &parts() const { return _parts; }
    // Follows a changed transpose from now on.
    void setTranspose(int semitones) { _transpose = semitones; }

    // Fetches what the microphone heard since the last call and hands on the new points (the timer calls it).
    void poll();
    // The grades of the last run so far; nothing before anything was sung.
    std::optional<SingAlongResult> result() const;
    // Writes the take of the last run (from the frame its music began) as a mono 16-bit WAV file.
    // Gives "" when written, else why not (nothing is left half-written).
    QString saveTake(const QString &path) const;
    // The samples of the last run's take, from the frame its music began (silence before the first captured one).
    std::vector<float> take() const;
    int takeRate() const;
    // The measure the last run began with (its take begins there); -1 before a run began.
    int runFirstMeasure() const { return _runFirstMeasure; }

signals:
    // New points for the staff of part partIndex.
    void pointsAdded(int partIndex, const std::vector<SungPoint> &points);
    // A run ended (paused, stopped or at the end of the score) and its sound has died away: the grades are final.
    void runEnded();

private:
    void _newRun();
    void _runStopped();

    Score &_score;
    Playback &_playback;
    const AudioEngine &_clock;
    std::unique_ptr<Microphone> _mic;
    std::vector<int> _parts;
    std::vector<std::unique_ptr<SingAlongSession>> _sessions;
    QTimer _poll;
    QTimer _endOfRun;
    int _transpose = 0;
    AudioFrame _runStart = -1;   // the frame the run's first measure began
    int _runFirstMeasure = -1;
    bool _running = false;
    std::vector<QMetaObject::Connection> _links;
};
