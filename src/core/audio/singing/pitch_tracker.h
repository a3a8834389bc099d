#pragma once
// Following a sung pitch with aubio's YIN-FFT: about a hundred estimates a
// second, each stamped with the time of the middle of the stretch it heard.
#include <cstdint>
#include <memory>
#include <vector>

struct PitchEstimate {
    double timeMs = 0;  // from the first sample given to the tracker
    double midi = 0;    // fractional MIDI number (69 = A4) of what was heard; 0 in silence
    bool clear = false; // the detector is confident the sound is pitched (not noise, not a change of note)
    bool voiced() const { return clear && midi > 0; }
    bool heard() const { return midi > 0; }
};

class PitchTracker {
public:
    // A tracker for mono input at sampleRate; hop 0 means a hundredth of a second.
    explicit PitchTracker(int sampleRate, int hop = 0, int window = 2048);
    ~PitchTracker();
    PitchTracker(const PitchTracker &) = delete;
    PitchTracker &operator=(const PitchTracker &) = delete;

    // Feeds mono samples; appends an estimate to out for every full hop they complete.
    void process(const float *samples, std::int64_t count, std::vector<PitchEstimate> &out);
    int hop() const { return _hop; }
    int sampleRate() const { return _rate; }

    // Estimates below this confidence of the detector count as unvoiced.
    static constexpr double minConfidence = 0.80;
    // Quieter input than this (dB full scale) counts as silence.
    static constexpr double silenceDb = -45;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
    int _rate;
    int _hop;
    int _window;
    std::int64_t _hops = 0;
};

// The whole of a mono signal tracked at once.
std::vector<PitchEstimate> trackPitch(const std::vector<float> &mono, int sampleRate);
