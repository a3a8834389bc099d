#pragma once
// The singer's microphone: SDL2 audio capture, followed on the capture thread
// by a PitchTracker. Each estimate is stamped with the frame of the playback
// clock at which the singer heard what they sang against, so it can be laid
// beside the notes that playback placed on that clock.
#include "core/audio/engine/audio_engine.h"
#include "core/audio/singing/pitch_tracker.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// An estimate on the playback clock.
struct ClockedPitch {
    AudioFrame frame = 0; // playback clock frame the sung sound belongs to
    double midi = 0;      // 0: nothing heard
    bool clear = false;   // clearly pitched
};

class Microphone {
public:
    // clock: the playback engine whose frames the estimates are stamped in (it must outlive the microphone).
    explicit Microphone(const AudioEngine &clock);
    ~Microphone();
    Microphone(const Microphone &) = delete;
    Microphone &operator=(const Microphone &) = delete;

    // The names of the capture devices SDL finds; empty when there are none, audio is not running,
    // or the driver is SDL's dummy one (its capture device hears only silence).
    static QStringList captureDevices();

    // Opens the default capture device and starts following; false with error() telling why.
    // offsetMs: the singer's own delay measured by calibration, taken off every stamp.
    bool start(double offsetMs = 0);
    // Closes the device; what was heard is dropped unless kept (keepTake).
    void stop();
    bool isOpen() const;
    // Why the last start failed, in words for the singer.
    QString error() const { return _error; }

    // The estimates made since the last call, oldest first.
    std::vector<ClockedPitch> takeEstimates();
    // How much of the difference between where a block was expected and where the clock puts it
    // is taken over with each block (about 0.25 s to follow a change).
    static constexpr double clockFollowing = 0.05;
    // A kept take stops growing at this length (15 minutes of mono floats is 160 MB).
    static constexpr std::size_t maxKeptSeconds = 15 * 60;
    // Keeps every captured sample from now on (only then: nothing is stored otherwise).
    void setKeepTake(bool keep);
    // The samples kept (mono, at sampleRate()).
    std::vector<float> keptTake() const;
    // How many samples are kept so far (without copying them).
    std::size_t keptTakeSize() const;
    // The playback clock frame of the first kept sample (stamped like the estimates; it may be below 0
    // when the clock has just started); nothing while no sample is kept.
    std::optional<AudioFrame> keptTakeStartFrame() const;
    int sampleRate() const { return _rate; }

private:
    static void callback(void *self, unsigned char *stream, int bytes);
    void onSamples(const float *samples, int count);

    const AudioEngine &_clock;
    unsigned _device = 0;
    int _rate = 44100;
    int _inputLatency = 0;
    double _offsetMs = 0;
    QString _error;
    bool _ownsSdlAudio = false;

    std::unique_ptr<PitchTracker> _tracker; // used on the capture thread only
    // Where the capture stands on the playback clock: the clock frame of the next captured
    // sample. It starts from the clock at the first block and then follows the clock slowly, so
    // a capture device whose clock runs a little faster or slower than the output's does not
    // drift away from the music (the stamp of one block jitters by a device block or so).
    bool _anchored = false;
    double _nextFrame = 0;
    std::int64_t _samples = 0;               // captured so far
    std::vector<PitchEstimate> _scratch;

    mutable std::mutex _lock; // guards what the UI thread takes
    std::vector<ClockedPitch> _ready;
    bool _keep = false;
    std::vector<float> _take;
    AudioFrame _takeStart = 0; // clock frame of _take's first sample (when there is one)
};
