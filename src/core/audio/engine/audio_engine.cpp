/*
 * Mixes 16-bit PCM samples into interleaved float stereo, pulled either by SDL's audio callback
 * from a device or by the caller in offline rendering. loadSample reads WAV files or Qt resources
 * and keeps their bytes as they are when they already match the engine format, otherwise it
 * converts them. play, setRelativePlaySpeed and stop only queue Commands under a mutex. The Mixer
 * applies them at the start of the next block, interpolates each voice, fades stopped voices,
 * removes finished ones and limits the sum. The mixer publishes a frame counter and a timestamp
 * that timers read: callAtFrame uses re-aimed Qt timers in real time and a frame-ordered queue
 * that renderOffline drains between blocks. initialise must run before loadSample, and each
 * re-initialise bumps a generation that makes earlier samples unplayable.
 */
#include "core/audio/engine/audio_engine.h"

#include "core/base/logging.h"
#include "core/audio/engine/wav.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QResource>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <SDL.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <stdexcept>

namespace {

// Marks a voice with no stop scheduled, so std::min(stop, x) always picks any real frame x.
constexpr AudioFrame never = std::numeric_limits<AudioFrame>::max();
// The limiter keeps the sum just under full scale; its gain recovers over about 150 ms.
constexpr float limitThreshold = 0.95f;

// Monotonic nanoseconds; only differences are used, for the idle clock and for extrapolating
// between callbacks.
std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Converts a decoded file to the engine's rate, keeping mono as mono and
// folding anything wider than stereo onto its first two channels.
std::shared_ptr<SampleData> toEngineFormat(const WavData &wav, int rate)
{
    auto out = std::make_shared<SampleData>();
    const int inCh = wav.channels;
    // Any input other than mono becomes two channels; at() clamps the channel to inCh - 1, so
    // wider files contribute channels 0 and 1.
    const int ch = inCh == 1 ? 1 : 2;
    const std::int64_t inFrames = wav.frames();
    // Past the last frame this returns silence, so the interpolation's read of frame i + 1 at the
    // end blends toward zero instead of reading past the buffer.
    const auto at = [&](std::int64_t frame, int c) -> float {
        if (frame >= inFrames) {
            return 0.0f;
        }
        return wav.samples[std::size_t(frame * inCh + std::min(c, inCh - 1))];
    };
    std::int64_t frames = inFrames;
    if (wav.sampleRate != rate && inFrames > 0) {
        // Example: 1000 frames at 22050 Hz for a rate of 44100 gives llround(1000 * 44100 / 22050)
        // = 2000 output frames, and step below becomes 0.5.
        frames = std::int64_t(std::llround(double(inFrames) * rate / wav.sampleRate));
    }
    std::vector<float> values(std::size_t(frames * ch));
    const double step = double(wav.sampleRate) / rate;
    for (std::int64_t f = 0; f < frames; ++f) {
        for (int c = 0; c < ch; ++c) {
            float v;
            if (wav.sampleRate == rate) {
                v = at(f, c);
            } else {
                // Linear interpolation: with step 0.5, output frame 3 reads position 1.5, so i = 1
                // and frac = 0.5, halfway between source frames 1 and 2.
                const double pos = f * step;
                const auto i = std::int64_t(pos);
                const float frac = float(pos - double(i));
                v = at(i, c) + (at(i + 1, c) - at(i, c)) * frac;
            }
            values[std::size_t(f * ch + c)] = v;
        }
    }
    out->setValues(values, ch);
    return out;
}

// The bytes of a file, or of a bundle entry stored uncompressed without copying them.
QByteArray fileBytes(const QString &file)
{
    // Compressed or invalid resources fall through to QFile, which also opens ":/" paths; an open
    // failure throws with Qt's error text.
    if (file.startsWith(":/")) {
        QResource res(file);
        if (res.isValid() && res.compressionAlgorithm() == QResource::NoCompression && res.data()) {
            return QByteArray::fromRawData(reinterpret_cast<const char *>(res.data()), qsizetype(res.size()));
        }
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot open " + file.toStdString() + ": " + f.errorString().toStdString());
    }
    return f.readAll();
}

// Parent folder plus the name without its suffix: "assets/piano/c4.wav" gives "piano/c4", and a
// bare "c4.wav" gives "c4".
QString sampleName(const QString &path)
{
    const QFileInfo info(path);
    const QString dir = info.dir().dirName();
    return dir.isEmpty() || dir == "." ? info.completeBaseName() : dir + "/" + info.completeBaseName();
}

} // namespace

// Non-finite values become 0, others are clamped to [-1, 1] and scaled by 32767 with rounding, so
// 0.5 becomes 16384. A zero channel count gives zero frames. pcm points into storage, so the two
// must be replaced together.
void SampleData::setValues(const std::vector<float> &interleaved, int channelCount)
{
    channels = channelCount;
    frames = channelCount > 0 ? std::int64_t(interleaved.size()) / channelCount : 0;
    storage = QByteArray(qsizetype(interleaved.size() * sizeof(std::int16_t)), Qt::Uninitialized);
    auto *out = reinterpret_cast<std::int16_t *>(storage.data());
    for (std::size_t i = 0; i < interleaved.size(); ++i) {
        const float v = std::isfinite(interleaved[i]) ? std::clamp(interleaved[i], -1.0f, 1.0f) : 0.0f;
        out[i] = std::int16_t(std::lround(v * 32767.0f));
    }
    pcm = out;
}

// Negative for frames already mixed; at 44100 frames per second, 4410 frames ahead gives 100 ms.
double AudioEngine::millisecondsUntil(AudioFrame frame) const
{
    return double(frame - currentFrame()) * 1000.0 / sampleRate();
}

// Rounded to the nearest frame: 10 ms at 44100 gives 441.
AudioFrame AudioEngine::framesFor(double ms) const
{
    return AudioFrame(std::llround(ms * sampleRate() / 1000.0));
}

AudioEngine &AudioEngine::instance()
{
    // Deliberately never destroyed: SDL's audio thread must not outlive a
    // destructed mixer during static tear-down. Blocks of 256 frames (5.8 ms):
    // a note started now is mixed with the next block, so a piano key sounds
    // within 10 ms of the press; the mixer costs the same per frame.
    static auto *engine = new SdlAudioEngine(SdlAudioEngine::Output::device, 256);
    return *engine;
}

// ---------------------------------------------------------------------------
// The mixer. Everything here except the command queue belongs to whichever
// thread pulls it (SDL's callback thread, or the caller offline).

namespace {

// pos is the fractional read position in sample frames and step is how far it moves per output
// frame. start and stop are absolute engine frames. done asks mix to remove the voice after the
// block.
struct Voice {
    VoiceHandle handle = 0;
    std::shared_ptr<const SampleData> sample;
    float volume = 1.0f;
    double pos = 0.0;
    double step = 1.0;
    AudioFrame start = 0;
    AudioFrame stop = never;
    bool done = false;
};

// A play uses sample, volume and frame; a speed uses factor; a stop uses frame. apply treats any
// negative frame as the start of the block in which it is applied.
struct Command {
    enum Kind { play, speed, stop } kind = play;
    VoiceHandle handle = 0;
    std::shared_ptr<const SampleData> sample;
    float volume = 0.0f;
    double factor = 1.0;
    AudioFrame frame = nowFrame;
};

class Mixer {
public:
    Mixer()
    {
        // apply evicts before adding, so voices never exceed maxVoices. With these reservations, a
        // steady-state mix need not allocate on the audio thread.
        voices.reserve(SdlAudioEngine::maxVoices + 8);
        work.reserve(256);
        incoming.reserve(256);
    }

    void push(Command c)
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        if (c.kind == Command::play) {
            // Counted at push time, so active() includes a note from the moment play returns,
            // before the mixer has seen it.
            queuedPlays.fetch_add(1);
        }
        incoming.push_back(std::move(c));
    }

    // Mixes n frames of interleaved stereo into out.
    void mix(float *out, int n)
    {
        {
            std::lock_guard<std::mutex> lock(queueMutex);
            // work was cleared at the end of the previous mix, so the swap leaves callers an empty
            // vector that keeps its capacity, and the commands are applied without holding the
            // lock.
            work.swap(incoming);
        }
        // Only the pulling thread writes frame, so a relaxed read of its own value suffices.
        const AudioFrame blockStart = frame.load(std::memory_order_relaxed);
        for (Command &c : work) {
            // Commands are applied in push order, so a stop queued after its play in the same
            // block finds the new voice.
            apply(c, blockStart);
        }
        work.clear();

        std::fill(out, out + std::size_t(n) * 2, 0.0f);
        for (Voice &v : voices) {
            mixVoice(v, out, n, blockStart);
        }
        // Finished voices are removed only after the loop, so no iterator is invalidated while
        // mixing.
        voices.erase(std::remove_if(voices.begin(), voices.end(), [](const Voice &v) { return v.done; }), voices.end());
        limit(out, n);

        // The release store publishes the frame only after the block is complete; stampNs records
        // when, for estimatedFrame.
        frame.store(blockStart + n, std::memory_order_release);
        sounding.store(int(voices.size()), std::memory_order_relaxed);
        stampNs.store(nowNs(), std::memory_order_release);
    }

    // Drops every voice and command (only while nothing pulls the mixer).
    void reset()
    {
        // frame is left alone, so engine time keeps moving forward across a reset; work is always
        // empty between mixes.
        std::lock_guard<std::mutex> lock(queueMutex);
        incoming.clear();
        voices.clear();
        queuedPlays.store(0);
        sounding.store(0);
        gain = 1.0f;
    }

    // The two counters are read separately, so the sum can be momentarily stale by one block.
    int active() const { return sounding.load() + queuedPlays.load(); }

    std::atomic<AudioFrame> frame{0};
    std::atomic<std::int64_t> stampNs{0};

private:
    void apply(Command &c, AudioFrame blockStart)
    {
        if (c.kind == Command::play) {
            queuedPlays.fetch_sub(1);
            if (int(voices.size()) >= SdlAudioEngine::maxVoices) {
                // Keep the newest notes: the one that began first gives way.
                auto oldest = std::min_element(voices.begin(), voices.end(),
                                               [](const Voice &a, const Voice &b) { return a.start < b.start; });
                // At most one voice is evicted per play; the cap check runs before adding, so the
                // count stays at maxVoices.
                voices.erase(oldest);
            }
            Voice v;
            v.handle = c.handle;
            v.sample = std::move(c.sample);
            v.volume = c.volume;
            // A start that is already in the past begins at blockStart through mixVoice's max(),
            // still from sample position 0, so a late note is delayed rather than cut.
            v.start = c.frame < 0 ? blockStart : c.frame;
            voices.push_back(std::move(v));
            return;
        }
        // Speed and stop act on the first voice with that handle; handles come from an increasing
        // counter, and an unknown or finished handle is ignored.
        for (Voice &v : voices) {
            if (v.handle != c.handle) {
                continue;
            }
            if (c.kind == Command::speed) {
                v.step = c.factor;
            } else {
                // Taking the minimum means a later stop command can bring a stop forward but never
                // postpone it.
                v.stop = std::min(v.stop, c.frame < 0 ? blockStart : c.frame);
            }
            break;
        }
    }

    static void mixVoice(Voice &v, float *out, int n, AudioFrame blockStart)
    {
        // Example: a stop at frame 100 for a voice starting at 200.
        if (v.stop < v.start) {
            v.done = true; // taken back before its first frame: it never sounds
            return;
        }
        const AudioFrame first = std::max(v.start, blockStart);
        // A voice scheduled for a later block stays in the vector untouched until its block
        // arrives.
        if (first >= blockStart + n) {
            return;
        }
        const SampleData &s = *v.sample;
        const std::int16_t *data = s.pcm;
        const bool mono = s.channels == 1;
        // Interpolation reads the frame after the position, so a voice ends one frame before the last.
        const double length = double(s.frames - 1);
        constexpr float scale = 1.0f / 32768.0f;
        int f = int(first - blockStart);
        while (f < n) {
            // A run of frames without a fade step: the plain loop below has no branches on the stop.
            const AudioFrame abs = blockStart + f;
            // volume times 1/32768 maps int16 values into [-1, 1).
            float gain = v.volume * scale;
            int runEnd = n;
            // With fadeFrames F, frame k after the stop is scaled by (F - k) / F: the stop frame
            // itself keeps full gain and frame F ends the voice. Each faded frame is its own
            // one-frame run.
            if (abs >= v.stop) {
                const AudioFrame k = abs - v.stop;
                if (k >= SdlAudioEngine::fadeFrames) {
                    v.done = true;
                    return;
                }
                gain *= float(SdlAudioEngine::fadeFrames - k) / SdlAudioEngine::fadeFrames;
                runEnd = f + 1;
            } else if (v.stop < blockStart + n) {
                runEnd = int(v.stop - blockStart);
            }
            for (; f < runEnd; ++f) {
                if (v.pos >= length) {
                    v.done = true;
                    return;
                }
                const auto i = std::int64_t(v.pos);
                const float frac = float(v.pos - double(i));
                if (mono) {
                    const float a = float(data[i]);
                    const float x = gain * (a + (float(data[i + 1]) - a) * frac);
                    out[2 * f] += x;
                    out[2 * f + 1] += x;
                } else {
                    // Frames are interleaved, so frame i starts at index 2i and the next frame at
                    // 2i + 2.
                    const std::int16_t *p = data + 2 * i;
                    const float l = float(p[0]), r = float(p[1]);
                    out[2 * f] += gain * (l + (float(p[2]) - l) * frac);
                    out[2 * f + 1] += gain * (r + (float(p[3]) - r) * frac);
                }
                // A step of 2.0 plays an octave up and reaches the end in half as many output
                // frames.
                v.pos += v.step;
            }
        }
    }

    // Gain riding with an instant attack and an exponential return to unity:
    // the gain is never above threshold / peak of the frame, so no frame leaves
    // the threshold however many voices sound; quiet mixes pass untouched.
    void limit(float *out, int n)
    {
        const float release = releaseCoefficient;
        float g = gain;
        for (int f = 0; f < n; ++f) {
            const float peak = std::max(std::fabs(out[2 * f]), std::fabs(out[2 * f + 1]));
            // Each frame closes the gap to unity by releaseCoefficient. With exp(-1 / (0.15 *
            // rate)), the gap shrinks by a factor of e every 0.15 s, that is 6615 frames at 44100.
            g = 1.0f - (1.0f - g) * release;
            if (peak * g > limitThreshold) {
                // Example: a frame peaking at 1.9 gets g = 0.95 / 1.9 = 0.5 immediately. gain
                // persists across blocks, so recovery continues into the next one.
                g = limitThreshold / peak;
            }
            if (g < 1.0f) {
                out[2 * f] *= g;
                out[2 * f + 1] *= g;
            }
        }
        gain = g;
    }

    std::mutex queueMutex;
    std::vector<Command> incoming;
    std::vector<Command> work;
    std::vector<Voice> voices;
    std::atomic<int> queuedPlays{0};
    std::atomic<int> sounding{0};
    float gain = 1.0f;
    const float releaseCoefficient = float(std::exp(-1.0 / (0.15 * SdlAudioEngine::rate)));
};

// context turns null when its object is destroyed; hadContext separates a call given no context,
// which always runs, from one whose context is gone, which is skipped.
struct PendingCall {
    QPointer<QObject> context;
    bool hadContext = false;
    std::function<void()> fn;
};

} // namespace

// ---------------------------------------------------------------------------

struct SdlAudioEngine::Impl {
    Mixer mixer;
    // bufferFrames is the requested block size; obtainedFrames is what SDL granted and bounds both
    // extrapolation and reported latency.
    int bufferFrames = 512;
    bool initialised = false;
    bool sdlAudioUp = false;
    SDL_AudioDeviceID device = 0;
    int obtainedFrames = 0;
    // startFrame is the mixer frame at which the current device began pulling.
    AudioFrame startFrame = -1;
    std::uint64_t generation = 0;
    // Handles start at 1, so the Voice default of 0 never names a real voice.
    VoiceHandle nextHandle = 1;
    // Clock while no device runs: frames keep advancing with the wall clock so
    // timers scheduled on frames still fire.
    AudioFrame idleBaseFrame = 0;
    std::int64_t idleBaseNs = nowNs();

    // Ordered by frame; a multimap inserts equal keys after existing ones, so calls for the same
    // frame fire in registration order.
    std::multimap<AudioFrame, PendingCall> offlineCalls;
    QObject guard; // owns the real-time timers, so none fires into a destroyed engine

    bool noOutputLogged = false;
    bool recording = false;
    std::vector<VoiceRecord> records;
    // Maps a handle to its index in records, for updates from speed and stop.
    QHash<VoiceHandle, std::size_t> recordIndex;

    static void callback(void *user, Uint8 *stream, int len)
    {
        auto *self = static_cast<Impl *>(user);
        // len is in bytes: 256 stereo float frames arrive as 2048 bytes and give n = 256.
        self->mixer.mix(reinterpret_cast<float *>(stream), len / int(sizeof(float) * SdlAudioEngine::channels));
    }

    bool running() const { return device != 0; }

    AudioFrame idleFrame() const
    {
        // Example: 0.5 s after idleBaseNs at 44100 this adds 22050 frames.
        return idleBaseFrame + (nowNs() - idleBaseNs) * SdlAudioEngine::rate / 1000000000;
    }

    // The mixer's progress smoothed between callbacks, for timers.
    AudioFrame estimatedFrame() const
    {
        if (!running()) {
            return idleFrame();
        }
        const AudioFrame f = mixer.frame.load(std::memory_order_acquire);
        const std::int64_t stamp = mixer.stampNs.load(std::memory_order_acquire);
        // A stamp of 0 means no callback has run since the device opened.
        if (stamp == 0) {
            return f;
        }
        const AudioFrame ahead = (nowNs() - stamp) * SdlAudioEngine::rate / 1000000000;
        // The clamp keeps the estimate between the last mixed frame and one granted buffer beyond
        // it; 2 ms after the stamp at 44100 adds 88 frames.
        return f + std::clamp<AudioFrame>(ahead, 0, obtainedFrames);
    }

    void closeDevice()
    {
        if (device) {
            SDL_CloseAudioDevice(device); // waits for a running callback to return
            device = 0;
            // The idle clock resumes from where the mixer stopped, so time continues across the
            // closed spell.
            idleBaseFrame = mixer.frame.load();
            idleBaseNs = nowNs();
        }
    }

    bool openDevice(QString &error)
    {
        SDL_AudioSpec want{};
        want.freq = SdlAudioEngine::rate;
        want.format = AUDIO_F32SYS;
        want.channels = SdlAudioEngine::channels;
        want.samples = Uint16(bufferFrames);
        want.callback = &Impl::callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // No changes allowed: SDL converts to whatever the device takes, so our frames stay 44.1 kHz frames.
        const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (id == 0) {
            error = QString::fromUtf8(SDL_GetError());
            return false;
        }
        // A reported size of 0 falls back to the requested buffer.
        obtainedFrames = have.samples > 0 ? have.samples : bufferFrames;
        // The mixer's clock continues where the idle clock stands, so frames never go backwards.
        mixer.frame.store(std::max(mixer.frame.load(), idleFrame()));
        // Clears a stamp left by an earlier device, which would otherwise make estimatedFrame
        // extrapolate from an old time.
        mixer.stampNs.store(0);
        startFrame = mixer.frame.load();
        device = id;
        // Unpausing starts callbacks, so every field the callback and clock use is set before this
        // point.
        SDL_PauseAudioDevice(device, 0);
        return true;
    }

    // SDL's audio subsystem is one per process: engines share it, and the last to go shuts it down.
    static int &sdlUsers()
    {
        static int users = 0;
        return users;
    }

    // The sdlAudioUp flag makes repeated calls harmless and releases this engine's share only
    // once.
    void releaseSdl()
    {
        if (sdlAudioUp) {
            sdlAudioUp = false;
            if (--sdlUsers() == 0) {
                SDL_AudioQuit();
            }
        }
    }

    bool startSdl(const char *driver, QString &error)
    {
        // Drops this engine's own share first, so a restart does not count it twice.
        releaseSdl();
        if (sdlUsers() > 0) {
            // Another engine has it running: share its driver rather than restart it under that engine.
            const char *current = SDL_GetCurrentAudioDriver();
            // A null driver accepts whatever driver is running; a named driver must match it.
            if (driver && (!current || std::strcmp(current, driver) != 0)) {
                error = QStringLiteral("audio is in use with the %1 driver").arg(current ? current : "unknown");
                return false;
            }
        } else if (SDL_AudioInit(driver) != 0) {
            error = QString::fromUtf8(SDL_GetError());
            return false;
        }
        ++sdlUsers();
        sdlAudioUp = true;
        return openDevice(error);
    }
};

SdlAudioEngine::SdlAudioEngine(Output output, int bufferFrames)
    : d(std::make_unique<Impl>()), _output(output)
{
    // Example: 256 stays 256 and 10 becomes 64; the upper bound keeps the value within the Uint16
    // passed to SDL.
    d->bufferFrames = std::clamp(bufferFrames, 64, 8192);
    d->obtainedFrames = d->bufferFrames;
}

SdlAudioEngine::~SdlAudioEngine()
{
    // The device closes first, waiting for any callback, before the shared subsystem can be shut
    // down.
    d->closeDevice();
    d->releaseSdl();
}

void SdlAudioEngine::initialise()
{
    // Closing first stops the callback, which reset requires before it drops voices and commands.
    d->closeDevice();
    d->mixer.reset();
    ++d->generation; // every sample loaded before is released
    d->initialised = false;
    if (_output == Output::offline) {
        d->initialised = true;
        return;
    }

    QString error;
    // If this engine already holds SDL, only its device is reopened.
    bool ok = d->sdlAudioUp ? d->openDevice(error) : d->startSdl(nullptr, error);
    QString silentReason;
    if (!ok) {
        silentReason = error;
        // The dummy driver still runs callbacks, so the clock and frame timers keep working
        // without sound.
        ok = d->startSdl("dummy", error);
    } else if (driverName() == "dummy") {
        silentReason = "dummy driver";
    }
    // If even the dummy driver fails, initialised stays false and loadSample throws.
    if (!ok) {
        logLine("AudioEngine: cannot start audio: " + error);
        return;
    }
    // The no-output note is logged at most once per engine.
    if (!silentReason.isEmpty() && !d->noOutputLogged) {
        d->noOutputLogged = true;
        logLine("AudioEngine: no sound output (" + silentReason + "), playing silently");
    }
    d->initialised = true;
}

bool SdlAudioEngine::isInitialised() const { return d->initialised; }

AudioFrame SdlAudioEngine::deviceStartFrame() const { return d->running() ? d->startFrame : -1; }

QString SdlAudioEngine::driverName() const
{
    if (!d->sdlAudioUp) {
        return {};
    }
    const char *name = SDL_GetCurrentAudioDriver();
    return name ? QString::fromUtf8(name) : QString();
}

AudioSample SdlAudioEngine::loadSample(const QString &path)
{
    if (!d->initialised) {
        throw std::runtime_error("AudioEngine.loadSample: engine is not initialised");
    }
    // "assets/..." paths are read from the Qt resource bundle.
    const QString file = path.startsWith("assets/") ? ":/" + path : path;
    std::shared_ptr<SampleData> data;
    try {
        const QByteArray bytes = fileBytes(file);
        const WavLayout layout = inspectWav(bytes);
        const char *values = bytes.constData() + layout.dataOffset;
        // The kept-bytes path needs integer 16-bit data at the engine rate with one or two
        // channels; anything else is decoded and converted.
        const bool ourFormat = !layout.isFloat && layout.bitsPerSample == 16 && layout.sampleRate == rate &&
                               layout.channels <= 2;
        if (ourFormat) {
            // Already in our format: keep the bytes as they are (for the bundle, no copy at all),
            // unless they lie at an odd address, where one plain copy puts them right.
            data = std::make_shared<SampleData>();
            data->channels = layout.channels;
            data->frames = layout.frames;
            // In bytes: frames times channels times 2.
            const qsizetype length = qsizetype(layout.frames * layout.channels * 2);
            if (reinterpret_cast<std::uintptr_t>(values) % alignof(std::int16_t) == 0) {
                // storage shares the file's bytes, keeping the buffer that pcm points into alive.
                data->storage = bytes;
                data->pcm = reinterpret_cast<const std::int16_t *>(data->storage.constData() + layout.dataOffset);
            } else {
                data->storage = QByteArray(values, length);
                data->pcm = reinterpret_cast<const std::int16_t *>(data->storage.constData());
            }
        } else {
            data = toEngineFormat(decodeWav(bytes), rate);
        }
    } catch (const std::exception &e) {
        // Any read, parse or decode failure is rethrown with the file name added.
        throw std::runtime_error("AudioEngine.loadSample: " + file.toStdString() + ": " + e.what());
    }
    data->name = sampleName(path);
    AudioSample out;
    out.data = std::move(data);
    out.owner = this;
    // Stamped so that play can reject samples loaded before a later initialise.
    out.generation = d->generation;
    return out;
}

VoiceHandle SdlAudioEngine::play(const AudioSample &sample, double volume, AudioFrame atFrame)
{
    if (sample.isNull()) {
        throw std::runtime_error("AudioEngine.play: no sample");
    }
    if (sample.owner != this) {
        throw std::runtime_error("AudioEngine.play: sample " + sample.name().toStdString() + " belongs to another engine");
    }
    if (sample.generation != d->generation || !d->initialised) {
        throw std::runtime_error("AudioEngine.play: sample " + sample.name().toStdString() +
                                 " is no longer loaded (the engine was restarted)");
    }
    // Non-finite volumes become silent, and others are clamped to [0, 1], so 1.5 plays at 1.
    if (!std::isfinite(volume)) {
        volume = 0.0;
    }
    Command c;
    c.kind = Command::play;
    c.handle = d->nextHandle++;
    c.sample = sample.data;
    c.volume = float(std::clamp(volume, 0.0, 1.0));
    c.frame = atFrame < 0 ? nowFrame : atFrame;
    if (d->recording) {
        VoiceRecord r;
        r.handle = c.handle;
        r.sample = sample.name();
        // An immediate play is recorded at currentFrame, while the mixer starts it at the
        // beginning of the next block it mixes.
        r.startFrame = atFrame < 0 ? currentFrame() : atFrame;
        r.volume = std::clamp(volume, 0.0, 1.0);
        r.sampleFrames = sample.data->frames;
        d->recordIndex.insert(r.handle, d->records.size());
        d->records.push_back(r);
    }
    d->mixer.push(std::move(c));
    // This equals c.handle, the value just assigned.
    return d->nextHandle - 1;
}

void SdlAudioEngine::setRelativePlaySpeed(VoiceHandle voice, double factor)
{
    if (!std::isfinite(factor) || factor < 0.125 || factor > 8.0) {
        throw std::invalid_argument("AudioEngine.setRelativePlaySpeed: factor " + std::to_string(factor) +
                                    " is outside 0.125 to 8");
    }
    Command c;
    c.kind = Command::speed;
    c.handle = voice;
    c.factor = factor;
    if (d->recording) {
        if (auto it = d->recordIndex.constFind(voice); it != d->recordIndex.constEnd()) {
            // Only the latest factor is recorded.
            d->records[*it].speed = factor;
        }
    }
    d->mixer.push(std::move(c));
}

void SdlAudioEngine::stop(VoiceHandle voice, AudioFrame atFrame)
{
    Command c;
    c.kind = Command::stop;
    c.handle = voice;
    c.frame = atFrame < 0 ? nowFrame : atFrame;
    if (d->recording) {
        if (auto it = d->recordIndex.constFind(voice); it != d->recordIndex.constEnd()) {
            VoiceRecord &r = d->records[*it];
            const AudioFrame at = atFrame < 0 ? currentFrame() : atFrame;
            // Keeps the earliest stop, as the mixer does.
            r.stopFrame = r.stopFrame < 0 ? at : std::min(r.stopFrame, at);
        }
    }
    d->mixer.push(std::move(c));
}

AudioFrame SdlAudioEngine::currentFrame() const
{
    // A device engine without a running device reports the wall-clock idle frame; offline time
    // advances only as blocks are mixed.
    if (_output == Output::device && !d->running()) {
        return d->idleFrame();
    }
    return d->mixer.frame.load(std::memory_order_acquire);
}

int SdlAudioEngine::outputLatencyFrames() const
{
    return _output == Output::device && d->running() ? d->obtainedFrames : 0;
}

void SdlAudioEngine::callAtFrame(AudioFrame frame, QObject *context, std::function<void()> fn)
{
    // Offline calls wait until renderOffline reaches their frame.
    if (_output == Output::offline) {
        d->offlineCalls.emplace(frame, PendingCall{QPointer<QObject>(context), context != nullptr, std::move(fn)});
        return;
    }
    // Real time: a precise timer aimed at the frame, re-aimed when it wakes
    // early, so drift between the device clock and the wall clock never adds up.
    // The timers live on the engine's guard object and check the caller's context.
    auto call = std::make_shared<PendingCall>(PendingCall{QPointer<QObject>(context), context != nullptr, std::move(fn)});
    auto arm = std::make_shared<std::function<void()>>();
    // The closure holds only a weak reference to itself, avoiding a shared_ptr cycle; it is freed
    // once no pending timer lambda holds it.
    std::weak_ptr<std::function<void()>> weakArm = arm;
    *arm = [this, frame, call, weakArm]() {
        if (call->hadContext && !call->context) {
            return;
        }
        // Example: 100 ms away, it sleeps 90 ms, then 9 ms, and then, with about 1 ms left, it
        // runs fn. Frames already passed run at once.
        const double ms = double(frame - d->estimatedFrame()) * 1000.0 / rate;
        if (ms <= 1.0) {
            call->fn();
            return;
        }
        auto again = weakArm.lock();
        if (!again) {
            return;
        }
        QTimer::singleShot(std::chrono::milliseconds(std::max<std::int64_t>(1, std::int64_t(ms * 0.9))),
                           Qt::PreciseTimer, &d->guard, [again] { (*again)(); });
    };
    // The first shot also goes through the event loop: callers never see fn run inside callAtFrame.
    QTimer::singleShot(0, &d->guard, [arm] { (*arm)(); });
}

void SdlAudioEngine::render(float *out, int frames)
{
    // render mixes but never fires queued calls; renderOffline does both.
    if (_output != Output::offline || frames <= 0) {
        return;
    }
    d->mixer.mix(out, frames);
}

AudioFrame SdlAudioEngine::nextCallbackFrame() const
{
    // Returns -1 when no call is queued.
    return d->offlineCalls.empty() ? -1 : d->offlineCalls.begin()->first;
}

// Between calls, blocks are cut at the next call's frame, so each call runs exactly at its frame
// and commands it pushes take effect there. Example: block 256, current frame 1000, a call at 1100
// and until 5000 mix 100 frames, fire the call, then continue. Calls beyond until stay queued.
void SdlAudioEngine::renderOffline(AudioFrame until, const std::function<void(const float *, int)> &sink)
{
    if (_output != Output::offline) {
        return;
    }
    const int block = d->bufferFrames;
    std::vector<float> buffer(std::size_t(block) * channels);
    auto fireDue = [this] {
        // Calls registered by a firing call for frames already reached run in this same loop.
        while (!d->offlineCalls.empty() && d->offlineCalls.begin()->first <= currentFrame()) {
            PendingCall call = std::move(d->offlineCalls.begin()->second);
            d->offlineCalls.erase(d->offlineCalls.begin());
            if (call.hadContext && !call.context) {
                continue;
            }
            call.fn();
        }
    };
    for (;;) {
        fireDue();
        const AudioFrame cur = currentFrame();
        if (cur >= until) {
            break;
        }
        AudioFrame next = std::min(until, cur + block);
        if (!d->offlineCalls.empty()) {
            next = std::min(next, d->offlineCalls.begin()->first);
        }
        const int n = int(next - cur);
        d->mixer.mix(buffer.data(), n);
        if (sink) {
            sink(buffer.data(), n);
        }
    }
}

int SdlAudioEngine::activeVoices() const { return d->mixer.active(); }

void SdlAudioEngine::setRecordVoices(bool on)
{
    // Switching recording either way starts from an empty list.
    d->recording = on;
    d->records.clear();
    d->recordIndex.clear();
}

// A later recorded play can reallocate the vector, so the returned reference should be read before
// playing more.
const std::vector<VoiceRecord> &SdlAudioEngine::voiceRecords() const { return d->records; }
