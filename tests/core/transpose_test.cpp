// Transposing the sound: every note plays the sample of its moved pitch, and a
// pitch beyond the sample set still sounds right from the nearest sample played
// faster. Checked from the rendered sound itself, through the real playback path.
#include "musicxml_builder.h"
#include "test_support.h"

#include "core/audio/export/offline_render.h"
#include "core/audio/engine/soundplayer.h"
#include "core/audio/playback/transpose.h"
#include "core/base/pitch.h"
#include "core/files/future_wait.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace musicxml;

namespace {

Preset fullPreset()
{
    QList<InstrumentGroup> groups;
    for (const char *name : {"Soprano", "Alto", "Tenor", "Basso"}) {
        groups << InstrumentGroup(nullptr, "test", name, InstrumentValues{.piano = true, .soundLevel = 100});
    }
    return Preset("test", groups);
}

// The left channel of the whole score rendered through playback, transposed by semitones.
std::vector<float> render(const QString &xml, int semitones)
{
    auto score = readPlayed(xml);
    SdlAudioEngine engine(SdlAudioEngine::Output::offline, 4096);
    SoundPlayer player(engine);
    EXPECT_TRUE(waitOnEventLoop(player.initSoundPlayer(), 20000));
    OfflineRenderRequest request;
    request.preset = fullPreset();
    request.transpose = semitones;
    std::vector<float> left;
    const OfflineRenderResult r = renderScoreOffline(*score, engine, player, request, [&](const float *s, int n) {
        for (int i = 0; i < n; ++i) {
            left.push_back(s[2 * i]);
        }
    });
    EXPECT_TRUE(r.completed);
    return left;
}

// The strongest frequency within a semitone of `near`, from 0.1 s to 1.1 s of the sound:
// the peak of its spectrum found on a grid of a tenth of a cent.
double pitchNear(const std::vector<float> &x, double near)
{
    const int rate = 44100, from = rate / 10, length = rate;
    if (x.size() < std::size_t(from + length)) {
        return 0;
    }
    double best = 0, bestPower = -1;
    for (double cents = -100; cents <= 100; cents += 0.1) {
        const double f = near * std::pow(2.0, cents / 1200);
        const double w = 2 * std::numbers::pi * f / rate;
        double re = 0, im = 0;
        for (int i = 0; i < length; ++i) {
            // A Hann window keeps a neighbouring partial from pulling the peak.
            const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / (length - 1));
            re += hann * x[std::size_t(from + i)] * std::cos(w * i);
            im += hann * x[std::size_t(from + i)] * std::sin(w * i);
        }
        if (re * re + im * im > bestPower) {
            bestPower = re * re + im * im;
            best = f;
        }
    }
    return best;
}

double cents(double f, double reference) { return 1200 * std::log2(f / reference); }

double hz(int key) { return 440.0 * std::pow(2.0, (key - 69) / 12.0); }

QString oneNote(const QString &pitch) { return playedScore({{"Soprano", {playedNote(pitch, 4)}}}); }

} // namespace

TEST(Transpose, KeysAndSamples)
{
    struct Case {
        const char *identity;
        int key;
    };
    for (const Case c : {Case{"C4", 60}, {"C4sharp", 61}, {"A4", 69}, {"B7", 107}, {"C2", 36}, {"F3sharp", 54}}) {
        SCOPED_TRACE(c.identity);
        EXPECT_EQ(sampleIdentityKey(c.identity), c.key);
        EXPECT_EQ(sampleIdentityOfKey(c.key), c.identity);
        EXPECT_EQ(sampleForKey(c.key).identity, c.identity);
        EXPECT_DOUBLE_EQ(sampleForKey(c.key).speed, 1.0);
    }
    for (const char *bad : {"", "H4", "C", "Cx", "C4flat"}) {
        EXPECT_EQ(sampleIdentityKey(bad), -1) << bad;
    }
    // Beyond the set: the nearest sample at the speed of the distance.
    EXPECT_EQ(sampleForKey(110).identity, "B7");
    EXPECT_NEAR(sampleForKey(110).speed, std::pow(2.0, 3 / 12.0), 1e-12);
    EXPECT_EQ(sampleForKey(32).identity, "C2");
    EXPECT_NEAR(sampleForKey(32).speed, std::pow(2.0, -4 / 12.0), 1e-12);
    EXPECT_EQ(transposeText(2), "+2");
    EXPECT_EQ(transposeText(-3), "-3");
    EXPECT_EQ(transposeText(0), "");
}

TEST(Transpose, TheRenderedNoteSoundsAtItsMovedPitch)
{
    testsupport::coreApp();
    struct Case {
        const char *pitch;
        int writtenKey;
        int semitones;
    };
    const Case cases[] = {
        {"A4", 69, 0},  // as written
        {"A4", 69, 3},  // the sample three semitones up
        {"A4", 69, -5}, // and down
        {"B7", 107, 3}, // past the top sample: B7 played faster
        {"C2", 36, -2}, // below the bottom one: C2 played slower
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.pitch) + " " + std::to_string(c.semitones));
        const std::vector<float> sound = render(oneNote(c.pitch), c.semitones);
        const double want = hz(c.writtenKey + c.semitones);
        EXPECT_NEAR(cents(pitchNear(sound, want), want), 0.0, 5.0);
    }
}
