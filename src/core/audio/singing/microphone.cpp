#include "core/audio/singing/microphone.h"

#include "core/dictionary/dictionary.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

Microphone::Microphone(const AudioEngine &clock) : _clock(clock) {}

Microphone::~Microphone() { stop(); }

QStringList Microphone::captureDevices()
{
    QStringList names;
    const char *driver = SDL_GetCurrentAudioDriver();
    // SDL's dummy driver (what the engine falls back to without a sound card) offers a capture
    // device that hears nothing but silence: that is no microphone.
    if (!driver || std::strcmp(driver, "dummy") == 0) {
        return names;
    }
    const int n = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < n; ++i) {
        if (const char *name = SDL_GetAudioDeviceName(i, 1)) {
            names << QString::fromUtf8(name);
        }
    }
    return names;
}

bool Microphone::start(double offsetMs)
{
    stop();
    _error.clear();
    _offsetMs = offsetMs;
    // The tracker first: it opens the pitch library, and without it there is nothing to listen with.
    try {
        _tracker = std::make_unique<PitchTracker>(44100);
    } catch (const std::exception &e) {
        _error = QString::fromUtf8(e.what());
        return false;
    }
    if (!SDL_GetCurrentAudioDriver()) {
        // The sound engine normally has audio running; without it the microphone starts it for itself.
        if (SDL_AudioInit(nullptr) != 0) {
            _error = shownText(TextKey::noSoundDevice).arg(QString::fromUtf8(SDL_GetError()));
            return false;
        }
        _ownsSdlAudio = true;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = 44100;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = &Microphone::callback;
    want.userdata = this;
    {
        std::lock_guard<std::mutex> g(_lock);
        _anchored = false;
        _nextFrame = 0;
        _samples = 0;
        _ready.clear();
        _take.clear();
    }
    // The device must give exactly what the tracker expects: SDL converts for us.
    _device = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
    if (_device == 0) {
        _error = shownText(TextKey::noMicrophoneBecause).arg(QString::fromUtf8(SDL_GetError()));
        if (_ownsSdlAudio) {
            SDL_AudioQuit();
            _ownsSdlAudio = false;
        }
        return false;
    }
    _rate = have.freq;
    _inputLatency = have.samples;
    SDL_PauseAudioDevice(_device, 0);
    return true;
}

void Microphone::stop()
{
    if (_device != 0) {
        SDL_CloseAudioDevice(_device);
        _device = 0;
    }
    if (_ownsSdlAudio) {
        SDL_AudioQuit();
        _ownsSdlAudio = false;
    }
}

bool Microphone::isOpen() const { return _device != 0; }

void Microphone::callback(void *self, unsigned char *stream, int bytes)
{
    static_cast<Microphone *>(self)->onSamples(reinterpret_cast<const float *>(stream), bytes / int(sizeof(float)));
}

void Microphone::onSamples(const float *samples, int count)
{
    const double toClock = double(_clock.sampleRate()) / _rate;
    // The block just captured ends now on the playback clock, less the capture buffer; the
    // singer sang against what they heard an output buffer earlier.
    const double observed = double(_clock.currentFrame()) - count * toClock - _inputLatency * toClock -
                            _clock.outputLatencyFrames() - _offsetMs * _clock.sampleRate() / 1000.0;
    double blockStart = observed;
    if (_anchored) {
        blockStart = _nextFrame + clockFollowing * (observed - _nextFrame);
    }
    _anchored = true;
    _nextFrame = blockStart + count * toClock;
    const std::int64_t before = _samples;
    _samples += count;
    _scratch.clear();
    _tracker->process(samples, count, _scratch);
    std::lock_guard<std::mutex> g(_lock);
    for (const PitchEstimate &e : _scratch) {
        // The estimate's time counts from the start of the capture; place it from this block's start.
        const double sample = e.timeMs * _rate / 1000.0;
        _ready.push_back({AudioFrame(std::llround(blockStart + (sample - double(before)) * toClock)), e.midi, e.clear});
    }
    if (_keep) {
        if (_take.empty()) {
            // Keeping may begin in the middle of a capture: the take starts at this block.
            _takeStart = AudioFrame(std::llround(blockStart));
        }
        // Beyond the longest take the samples are no longer kept (the pitch is still followed).
        const std::size_t most = maxKeptSeconds * std::size_t(_rate);
        const std::size_t room = most - std::min(_take.size(), most);
        _take.insert(_take.end(), samples, samples + std::min(std::size_t(count), room));
    }
}

std::vector<ClockedPitch> Microphone::takeEstimates()
{
    std::lock_guard<std::mutex> g(_lock);
    std::vector<ClockedPitch> out;
    out.swap(_ready);
    return out;
}

void Microphone::setKeepTake(bool keep)
{
    std::lock_guard<std::mutex> g(_lock);
    if (keep && !_keep) {
        _take.clear();
    }
    _keep = keep;
    if (!keep) {
        _take.clear();
    }
}


std::vector<float> Microphone::keptTake() const
{
    std::lock_guard<std::mutex> g(_lock);
    return _take;
}

std::size_t Microphone::keptTakeSize() const
{
    std::lock_guard<std::mutex> g(_lock);
    return _take.size();
}

std::optional<AudioFrame> Microphone::keptTakeStartFrame() const
{
    std::lock_guard<std::mutex> g(_lock);
    if (_take.empty()) {
        return std::nullopt;
    }
    return _takeStart;
}
