#pragma once
// Calibration of the microphone: the program plays four clicks and the singer
// claps (or sings) along. The microphone already stamps what it hears on the
// playback clock less the latencies the sound devices report, so where the
// claps land against the clicks' frames is what those reports leave out plus
// the singer's own habit: the median of (clap − click) is the delay that
// Microphone::start takes off every stamp (Settings::micOffsetMs).
#include "core/audio/engine/audio_engine.h"

#include <QElapsedTimer>
#include <QString>
#include <optional>
#include <vector>

class Microphone;

// What a calibration gave: the delay, or why there is none.
struct CalibrationResult {
    std::optional<double> offsetMs; // the singer's delay: later than the clicks when positive
    QString error;                  // for the singer, when there is no delay
    // Per click, the answer that counted (milliseconds after the click); none where none did.
    std::vector<std::optional<double>> answersMs;

    bool ok() const { return offsetMs.has_value(); }
};

// How the clicks are laid out and where their answers are looked for.
namespace calibration {
inline constexpr int clickCount = 4;
inline constexpr double clickSpacingMs = 800;
// The first click comes this long after the capture starts, so the singer is ready.
inline constexpr double leadInMs = 1000;
// An answer is looked for from this long before its click to this long after it: early claps
// happen, and late ones include what an unreported device latency (a wireless headset) adds.
inline constexpr double earliestAnswerMs = 200;
inline constexpr double latestAnswerMs = 500;
// Answers of different clicks agree when they are no further apart than this.
inline constexpr double agreementMs = 40;
} // namespace calibration

// The singer's delay from a mono capture at rate frames per second whose first sample lies at the
// playback clock frame captureStart, and the clock frames of the clicks: the onsets aubio finds
// (those that stand out of the room's noise), matched to the clicks where they agree with each
// other; the median of (onset − click). An error ("Ingen resultat: ...") when fewer than all clicks
// but one have an agreeing answer.
CalibrationResult measureMicOffset(const std::vector<float> &capture, int rate, AudioFrame captureStart,
                                   const std::vector<AudioFrame> &clickFrames);

// Runs one calibration: opens the microphone, plays the clicks on the engine once the capture runs
// (on the capture's own beat grid, see calibration::leadInMs), and measures when the last answer
// has been heard. Nothing blocks: the capture runs on SDL's thread and the caller polls.
class MicCalibration {
public:
    // Both must outlive the calibration; the microphone is started and stopped by it.
    MicCalibration(AudioEngine &engine, Microphone &microphone);
    ~MicCalibration(); // stops the microphone while it still listens
    MicCalibration(const MicCalibration &) = delete;
    MicCalibration &operator=(const MicCalibration &) = delete;

    // Opens the microphone; false, with result() saying why ("Fant ingen mikrofon ..." when there is
    // no capture device), when it could not start.
    bool start();
    // Moves on (call it every few tens of milliseconds from the UI thread); true once finished,
    // result() then holds the delay or the error.
    bool poll();
    bool isFinished() const { return _state == State::finished; }
    const CalibrationResult &result() const { return _result; }

    // The clock frames the clicks were started at; empty until the capture runs.
    const std::vector<AudioFrame> &clickFrames() const { return _clicks; }
    // The clock frame of the capture's first sample; none until the capture runs.
    std::optional<AudioFrame> captureStartFrame() const { return _captureStart; }

    // Waiting this long for the first captured sound (or for the last answer after it was due) ends
    // the calibration with an error.
    static constexpr int captureTimeoutMs = 3000;

private:
    enum class State { idle, waitingForCapture, listening, finished };
    void _finish(const QString &error);
    bool _playClicks();

    AudioEngine &_engine;
    Microphone &_microphone;
    State _state = State::idle;
    CalibrationResult _result;
    std::vector<AudioFrame> _clicks;
    std::optional<AudioFrame> _captureStart;
    AudioFrame _listenUntil = 0; // clock frame the capture must reach
    QElapsedTimer _waited;
    qint64 _deadlineMs = 0;
};
