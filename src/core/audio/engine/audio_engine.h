#pragma once
// The audio engine: loaded samples played as independent voices, mixed by our
// own mixer on top of SDL2 audio. Every play and stop may name the audio frame
// at which it takes effect, so playback can place notes on the audio clock
// instead of on UI-thread timers.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

using AudioFrame = std::int64_t;
using VoiceHandle = std::int64_t;

// "As soon as possible": the start of the next block the mixer renders.
constexpr AudioFrame nowFrame = -1;

// A sample at the engine's rate, mono or stereo, as 16-bit values. A sample
// from the bundle is used where it lies, without a copy.
struct SampleData {
    int channels = 1;
    std::int64_t frames = 0;
    QByteArray storage;                // owns the values, or wraps bundle memory
    const std::int16_t *pcm = nullptr; // interleaved, frames * channels values
    QString name;                      // "piano/C4" for ".../piano/C4.wav"

    // Fills storage with values (clamped to -1..1) and points pcm at them.
    void setValues(const std::vector<float> &interleaved, int channelCount);
};

// A sample loaded into one engine; playable until that engine restarts.
struct AudioSample {
    std::shared_ptr<const SampleData> data;
    const void *owner = nullptr;
    std::uint64_t generation = 0;

    bool isNull() const { return !data; }
    QString name() const { return data ? data->name : QString(); }
};

// One voice as it was asked for; kept when the engine records (render events, tests).
struct VoiceRecord {
    VoiceHandle handle = 0;
    QString sample;
    AudioFrame startFrame = 0;
    AudioFrame stopFrame = -1; // -1: never stopped, plays to the sample's end
    double volume = 0;
    double speed = 1;
    std::int64_t sampleFrames = 0;
};

// What playback needs of an engine. The real one is SdlAudioEngine; tests put
// a recording engine here.
class AudioEngine {
public:
    virtual ~AudioEngine() = default;

    // The one device engine of the process (made on first use, never destroyed).
    static AudioEngine &instance();

    // Starts the engine, or restarts it (releasing every loaded sample); isInitialised() tells the outcome.
    virtual void initialise() = 0;
    // Whether the last initialise() succeeded.
    virtual bool isInitialised() const = 0;
    // Decodes a WAV ("assets/..." is read from the bundle); throws std::runtime_error when it cannot.
    virtual AudioSample loadSample(const QString &path) = 0;
    // Starts a voice at atFrame (nowFrame: at once); throws std::runtime_error for a sample not loaded here.
    virtual VoiceHandle play(const AudioSample &sample, double volume, AudioFrame atFrame = nowFrame) = 0;
    // Changes a voice's speed and pitch (0.5 = an octave down, 2.0 = up); throws std::invalid_argument for other factors out of 1/8..8.
    virtual void setRelativePlaySpeed(VoiceHandle voice, double factor) = 0;
    // Fades the voice out from atFrame on; a frame before the voice's start takes it back (it never
    // sounds); unknown or finished voices are ignored.
    virtual void stop(VoiceHandle voice, AudioFrame atFrame = nowFrame) = 0;
    // The frame the mixer will render next (frames since the engine was made).
    virtual AudioFrame currentFrame() const = 0;
    // Frames per second of the clock.
    virtual int sampleRate() const = 0;
    // Frames between rendering and hearing (device buffer); 0 offline.
    virtual int outputLatencyFrames() const { return 0; }
    // Runs fn on this thread once the clock reaches frame; skipped when context is gone.
    virtual void callAtFrame(AudioFrame frame, QObject *context, std::function<void()> fn) = 0;

    // Milliseconds from now until frame is rendered (negative when it has passed).
    double millisecondsUntil(AudioFrame frame) const;
    // Frames in ms milliseconds, rounded to the nearest frame.
    AudioFrame framesFor(double ms) const;
};

// The engine on SDL2 audio. In `device` mode the SDL callback thread pulls the
// mixer; in `offline` mode nothing is opened and render()/renderOffline() pull
// it as fast as the caller likes.
class SdlAudioEngine : public AudioEngine {
public:
    enum class Output { device, offline };
    static constexpr int rate = 44100;
    static constexpr int channels = 2;

    explicit SdlAudioEngine(Output output = Output::device, int bufferFrames = 512);
    ~SdlAudioEngine() override;
    SdlAudioEngine(const SdlAudioEngine &) = delete;
    SdlAudioEngine &operator=(const SdlAudioEngine &) = delete;

    void initialise() override;
    bool isInitialised() const override;
    AudioSample loadSample(const QString &path) override;
    VoiceHandle play(const AudioSample &sample, double volume, AudioFrame atFrame = nowFrame) override;
    void setRelativePlaySpeed(VoiceHandle voice, double factor) override;
    void stop(VoiceHandle voice, AudioFrame atFrame = nowFrame) override;
    AudioFrame currentFrame() const override;
    int sampleRate() const override { return rate; }
    int outputLatencyFrames() const override;
    void callAtFrame(AudioFrame frame, QObject *context, std::function<void()> fn) override;

    // Device: the clock's frame at which the open device began (its first rendered frame); -1 when none.
    AudioFrame deviceStartFrame() const;
    // Output mode chosen at construction.
    Output output() const { return _output; }
    // Name of the SDL driver in use ("" offline or before initialise).
    QString driverName() const;

    // Offline: mixes the next `frames` frames (interleaved stereo) into out; does nothing in device mode.
    void render(float *out, int frames);
    // Offline: renders up to frame `until`, firing callAtFrame callbacks on their frames; sink gets each block.
    void renderOffline(AudioFrame until, const std::function<void(const float *, int)> &sink);
    // Offline: frame of the earliest pending callAtFrame callback, or -1.
    AudioFrame nextCallbackFrame() const;

    // Voices sounding or waiting for their start frame (as the mixer last saw them, plus queued plays).
    int activeVoices() const;

    // Keeps a VoiceRecord of every play from now on (cleared by each call).
    void setRecordVoices(bool on);
    const std::vector<VoiceRecord> &voiceRecords() const;

    // The fade applied by stop(), in frames.
    static constexpr int fadeFrames = rate * 5 / 1000;
    // Most voices mixed at once; the oldest gives way beyond this.
    static constexpr int maxVoices = 256;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    Output _output;
};
