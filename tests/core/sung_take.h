#pragma once
// Takes made by the tests: a synthetic singing voice and a part played from
// the bundled piano samples, with the written notes they follow.
#include "core/audio/singing/grading.h"
#include "core/audio/playback/transpose.h"
#include "core/audio/engine/wav.h"
#include "core/base/pitch.h"

#include <QRandomGenerator>
#include <cmath>
#include <map>
#include <numbers>
#include <vector>

namespace sungtake {

inline constexpr int rate = 44100;

struct Shift {
    double cents = 0;    // sung sharp (+) or flat (-) by this much
    double delayMs = 0;  // every note this much late
};

// A voice: a sawtooth at the note's pitch with 5.5 Hz vibrato of +-20 cents,
// through two formant resonators (an open "ah"), with breath noise; legato
// between notes, a short fade into and out of each phrase.
inline std::vector<float> voice(const std::vector<WrittenNote> &notes, Shift shift = {}, double tailMs = 500,
                                int rate = sungtake::rate)
{
    const double endMs = notes.empty() ? 0 : notes.back().endMs + shift.delayMs + tailMs;
    std::vector<float> out(size_t(endMs * rate / 1000), 0.0f);
    // Pitch and loudness at every sample: 0 in the gaps.
    std::vector<float> midi(out.size(), 0.0f);
    for (const WrittenNote &n : notes) {
        const size_t a = size_t(std::max(0.0, (n.startMs + shift.delayMs) * rate / 1000));
        const size_t b = std::min(out.size(), size_t((n.endMs + shift.delayMs) * rate / 1000));
        for (size_t i = a; i < b; ++i) {
            midi[i] = float(n.midi + shift.cents / 100);
        }
    }
    struct Resonator {
        double b0, a1, a2, y1 = 0, y2 = 0;
        Resonator(double f, double bw, int rate)
        {
            const double r = std::exp(-std::numbers::pi * bw / rate);
            a1 = -2 * r * std::cos(2 * std::numbers::pi * f / rate);
            a2 = r * r;
            b0 = 1 - r;
        }
        double step(double x)
        {
            const double y = b0 * x - a1 * y1 - a2 * y2;
            y2 = y1;
            y1 = y;
            return y;
        }
    };
    Resonator f1(700, 110, rate), f2(1150, 120, rate);
    QRandomGenerator noise(7);
    double phase = 0, level = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / rate;
        const bool on = midi[i] > 0;
        // About 15 ms to come in and to go out.
        level += ((on ? 1.0 : 0.0) - level) * (1.0 / (0.015 * rate));
        double saw = 0;
        if (midi[i] > 0) {
            const double vibrato = 0.20 * std::sin(2 * std::numbers::pi * 5.5 * t);
            const double f = 440.0 * std::pow(2.0, (midi[i] + vibrato - 69) / 12.0);
            phase += f / rate;
            phase -= std::floor(phase);
            saw = 2 * phase - 1;
        }
        const double formants = 6 * f1.step(saw) + 4 * f2.step(saw);
        const double breath = 0.02 * (noise.generateDouble() * 2 - 1);
        out[i] = float(level * (0.12 * saw + formants) * 0.05 + breath * level);
    }
    return out;
}

// The notes played from the piano samples, each cut at its end with a short fade.
inline std::vector<float> piano(const std::vector<WrittenNote> &notes, Shift shift = {})
{
    std::map<int, WavData> samples;
    const double endMs = notes.empty() ? 0 : notes.back().endMs + shift.delayMs + 500;
    std::vector<float> out(size_t(endMs * rate / 1000), 0.0f);
    for (const WrittenNote &n : notes) {
        auto it = samples.find(n.midi);
        if (it == samples.end()) {
            it = samples.emplace(n.midi, readWavFile(":/assets/sound/piano/" + sampleIdentityOfKey(n.midi) + ".wav")).first;
        }
        const WavData &s = it->second;
        const size_t a = size_t((n.startMs + shift.delayMs) * rate / 1000);
        const size_t len = size_t((n.endMs - n.startMs) * rate / 1000);
        const size_t fade = size_t(0.01 * rate);
        for (size_t k = 0; k < len && k < size_t(s.frames()) && a + k < out.size(); ++k) {
            double v = 0;
            for (int c = 0; c < s.channels; ++c) {
                v += s.samples[k * size_t(s.channels) + size_t(c)];
            }
            v /= s.channels;
            if (k + fade > len) {
                v *= double(len - k) / fade;
            }
            out[a + k] += float(v);
        }
    }
    return out;
}

} // namespace sungtake
