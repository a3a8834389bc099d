#include "core/audio/singing/pitch_tracker.h"

#include "core/audio/singing/aubio_library.h"

#include <algorithm>
#include <stdexcept>

// The pitch comes from YIN-FFT. Whether the sound is clearly pitched comes
// from the confidence of the plain YIN (computed through the FFT too): aubio
// 0.4.9's YIN-FFT reports a confidence of 0 for the middle of the range, where
// choirs sing, however clear the tone. The plain YIN compares the first half of
// its window with the rest, so it is confident only some 20 ms after a change
// of note; onsets are therefore found from the YIN-FFT pitch itself.
struct PitchTracker::Impl {
    const AubioLibrary &aubio = aubioLibrary();
    aubio_pitch_t *pitch = nullptr;
    aubio_pitch_t *voicing = nullptr;
    fvec_t *in = nullptr;
    fvec_t *out = nullptr;
    uint_t filled = 0;
    ~Impl()
    {
        if (pitch) {
            aubio.deletePitch(pitch);
        }
        if (voicing) {
            aubio.deletePitch(voicing);
        }
        if (in) {
            aubio.deleteVector(in);
        }
        if (out) {
            aubio.deleteVector(out);
        }
    }
};

PitchTracker::PitchTracker(int sampleRate, int hop, int window)
    : _impl(std::make_unique<Impl>()), _rate(sampleRate), _hop(hop > 0 ? hop : std::max(1, sampleRate / 100)),
      _window(window)
{
    if (sampleRate <= 0 || _window < _hop) {
        throw std::invalid_argument("pitch tracker: a positive rate and a window of at least one hop are needed");
    }
    _impl->pitch = _impl->aubio.newPitch("yinfft", uint_t(_window), uint_t(_hop), uint_t(_rate));
    _impl->voicing = _impl->aubio.newPitch("yinfast", uint_t(_window), uint_t(_hop), uint_t(_rate));
    _impl->in = _impl->aubio.newVector(uint_t(_hop));
    _impl->out = _impl->aubio.newVector(1);
    if (!_impl->pitch || !_impl->voicing || !_impl->in || !_impl->out) {
        throw std::runtime_error("pitch tracker: aubio could not make a YIN-FFT detector");
    }
    _impl->aubio.pitchSetUnit(_impl->pitch, "midi");
    _impl->aubio.pitchSetSilence(_impl->pitch, smpl_t(silenceDb));
    _impl->aubio.pitchSetUnit(_impl->voicing, "midi");
    _impl->aubio.pitchSetSilence(_impl->voicing, smpl_t(silenceDb));
}

PitchTracker::~PitchTracker() = default;

void PitchTracker::process(const float *samples, std::int64_t count, std::vector<PitchEstimate> &out)
{
    for (std::int64_t i = 0; i < count; ++i) {
        _impl->in->data[_impl->filled++] = samples[i];
        if (_impl->filled < uint_t(_hop)) {
            continue;
        }
        _impl->filled = 0;
        _impl->aubio.pitchDo(_impl->voicing, _impl->in, _impl->out);
        const double confidence = _impl->aubio.pitchConfidence(_impl->voicing);
        _impl->aubio.pitchDo(_impl->pitch, _impl->in, _impl->out);
        ++_hops;
        // The detector looks at the last `window` samples: its answer belongs
        // to the middle of them.
        const double endMs = double(_hops * _hop) * 1000.0 / _rate;
        const double timeMs = endMs - 0.5 * _window * 1000.0 / _rate;
        const double midi = _impl->out->data[0];
        out.push_back({timeMs, std::max(0.0, midi), confidence >= minConfidence});
    }
}

std::vector<PitchEstimate> trackPitch(const std::vector<float> &mono, int sampleRate)
{
    PitchTracker tracker(sampleRate);
    std::vector<PitchEstimate> out;
    out.reserve(mono.size() / size_t(tracker.hop()) + 1);
    tracker.process(mono.data(), std::int64_t(mono.size()), out);
    return out;
}
