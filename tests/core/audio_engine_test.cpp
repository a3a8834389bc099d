// The audio engine itself: voices start and stop on their frames, speed moves
// the pitch, many voices never clip, samples die with a restart, and the real
// device path runs (SDL's dummy driver in tests).
#include "core/audio/engine/audio_engine.h"
#include "core/base/logging.h"
#include "test_support.h"
#include "core/audio/engine/wav.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>
#include <numbers>

namespace {

QCoreApplication &app() { return testsupport::coreApp(); }

// Writes a mono 16-bit WAV of `frames` values made by fn and returns its path.
template <typename Fn>
QString makeWav(QTemporaryDir &dir, const QString &name, int frames, Fn fn)
{
    std::vector<float> v(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        v[std::size_t(i)] = fn(i);
    }
    const QString path = dir.filePath(name);
    writeWavFile(path, v.data(), frames, 1, 44100);
    return path;
}

// Renders [currentFrame, until) offline and returns the interleaved stereo output.
std::vector<float> renderTo(SdlAudioEngine &engine, AudioFrame until)
{
    std::vector<float> out;
    engine.renderOffline(until, [&](const float *p, int n) { out.insert(out.end(), p, p + 2 * n); });
    return out;
}

float left(const std::vector<float> &out, AudioFrame f) { return out[std::size_t(2 * f)]; }

struct Sounding {
    AudioFrame first = -1;
    AudioFrame last = -1;
};
Sounding soundingSpan(const std::vector<float> &out)
{
    Sounding s;
    for (std::size_t f = 0; f < out.size() / 2; ++f) {
        if (out[2 * f] != 0.0f || out[2 * f + 1] != 0.0f) {
            if (s.first < 0) {
                s.first = AudioFrame(f);
            }
            s.last = AudioFrame(f);
        }
    }
    return s;
}

} // namespace

class OfflineEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine.initialise();
        ASSERT_TRUE(engine.isInitialised());
        // A steady half-scale level: every output value is predictable.
        dc = engine.loadSample(makeWav(dir, "dc.wav", 44100, [](int) { return 0.5f; }));
    }
    QTemporaryDir dir;
    SdlAudioEngine engine{SdlAudioEngine::Output::offline};
    AudioSample dc;
};

TEST_F(OfflineEngine, VoiceStartsAndStopsOnItsFrames)
{
    struct Case {
        AudioFrame start, stop;
    };
    // Inside a block, on block edges (the offline block is 512 frames), from frame 0.
    const Case cases[] = {{1000, 3000}, {1024, 2048}, {0, 511}, {1537, 1538}};
    for (const Case &c : cases) {
        SdlAudioEngine e(SdlAudioEngine::Output::offline);
        e.initialise();
        const AudioSample s = e.loadSample(dir.filePath("dc.wav"));
        const VoiceHandle v = e.play(s, 0.8, c.start);
        e.stop(v, c.stop);
        const std::vector<float> out = renderTo(e, c.stop + SdlAudioEngine::fadeFrames + 600);
        const Sounding span = soundingSpan(out);
        EXPECT_EQ(span.first, c.start) << c.start;
        EXPECT_EQ(span.last, c.stop + SdlAudioEngine::fadeFrames - 1) << c.start;
        for (AudioFrame f = c.start; f < c.stop; ++f) {
            ASSERT_FLOAT_EQ(left(out, f), 0.4f) << "frame " << f;
            ASSERT_FLOAT_EQ(out[std::size_t(2 * f + 1)], 0.4f) << "frame " << f;
        }
        // The fade: from full level down to nothing, never rising.
        EXPECT_FLOAT_EQ(left(out, c.stop), 0.4f);
        for (AudioFrame f = c.stop + 1; f < c.stop + SdlAudioEngine::fadeFrames; ++f) {
            ASSERT_LT(left(out, f), left(out, f - 1));
            ASSERT_GT(left(out, f), 0.0f);
        }
    }
}

TEST_F(OfflineEngine, StopBeforeStartNeverSoundsAndLateOrImmediateStartsAtTheNextBlock)
{
    const VoiceHandle never = engine.play(dc, 1.0, 3000);
    engine.stop(never, 2000);
    std::vector<float> out = renderTo(engine, 6000);
    EXPECT_EQ(soundingSpan(out).first, -1);

    // Asked for a frame already rendered, or for "now": starts at the first frame rendered next.
    const VoiceHandle late = engine.play(dc, 1.0, 100);
    engine.stop(late, 6100);
    out = renderTo(engine, 7000);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_EQ(soundingSpan(out).last, 100 + SdlAudioEngine::fadeFrames - 1);
    const VoiceHandle now = engine.play(dc, 1.0);
    engine.stop(now, 7500);
    out = renderTo(engine, 8000);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_EQ(soundingSpan(out).last, 500 + SdlAudioEngine::fadeFrames - 1);

    // Stopping a voice that ended, or one that never existed, changes nothing.
    EXPECT_NO_THROW(engine.stop(late));
    EXPECT_NO_THROW(engine.stop(987654));
    EXPECT_EQ(engine.activeVoices(), 0);
}

TEST_F(OfflineEngine, SpeedMovesPitchAndLengthByAnOctave)
{
    const AudioSample a440 = engine.loadSample(testsupport::dataPath("sound/a440.wav"));
    ASSERT_EQ(a440.data->frames, 22050);
    struct Case {
        double factor;
        double hz;
        AudioFrame length;
    };
    for (const Case c : {Case{1.0, 440, 22050}, Case{2.0, 880, 11025}, Case{0.5, 220, 44100}}) {
        const AudioFrame start = engine.currentFrame() + 100;
        const VoiceHandle v = engine.play(a440, 1.0, start);
        if (c.factor != 1.0) {
            engine.setRelativePlaySpeed(v, c.factor);
        }
        const std::vector<float> out = renderTo(engine, start + 50000);
        const Sounding span = soundingSpan(out);
        ASSERT_GE(span.first, 0);
        EXPECT_NEAR(double(span.last - span.first + 1), double(c.length), 3.0) << c.factor;
        int crossings = 0;
        for (AudioFrame f = span.first + 1; f <= span.last; ++f) {
            if ((left(out, f - 1) < 0) != (left(out, f) < 0)) {
                ++crossings;
            }
        }
        const double seconds = double(span.last - span.first + 1) / 44100;
        EXPECT_NEAR(crossings / 2.0 / seconds, c.hz, c.hz * 0.01) << c.factor;
    }
}

TEST_F(OfflineEngine, ManyVoicesNeverClipAndQuietMixesAreUntouched)
{
    const AudioSample loud = engine.loadSample(makeWav(dir, "loud.wav", 44100, [](int i) {
        return float(0.99 * std::sin(2 * std::numbers::pi * 220.0 * i / 44100));
    }));
    // 64 voices at 1/64: the exact sum, the limiter stays out of the way.
    for (int i = 0; i < 64; ++i) {
        engine.play(dc, 1.0 / 64, 0);
    }
    std::vector<float> out = renderTo(engine, 4410);
    for (AudioFrame f = 0; f < 4410; ++f) {
        ASSERT_NEAR(left(out, f), 0.5f, 1e-5f);
    }

    // 64 full-scale voices in phase: far above full scale before the limiter.
    SdlAudioEngine e(SdlAudioEngine::Output::offline);
    e.initialise();
    const AudioSample s = e.loadSample(dir.filePath("loud.wav"));
    std::vector<VoiceHandle> voices;
    for (int i = 0; i < 64; ++i) {
        voices.push_back(e.play(s, 1.0, 0));
    }
    out = renderTo(e, 22050);
    float peak = 0;
    for (float x : out) {
        peak = std::max(peak, std::fabs(x));
    }
    EXPECT_LE(peak, 0.9501f);
    EXPECT_GT(peak, 0.9f); // loud, but limited, not silenced

    // After they stop, the gain comes back: a lone quiet voice sounds at its own level.
    for (VoiceHandle v : voices) {
        e.stop(v, 22050);
    }
    const AudioSample d = e.loadSample(dir.filePath("dc.wav"));
    e.play(d, 0.5, 22050 + 44100);
    out = renderTo(e, 22050 + 44100 + 100);
    EXPECT_NEAR(out[out.size() - 2], 0.25f, 0.0025f);
}

TEST_F(OfflineEngine, RestartReleasesSamplesAndBadRequestsAreRefused)
{
    SdlAudioEngine other(SdlAudioEngine::Output::offline);
    EXPECT_THROW(other.loadSample(dir.filePath("dc.wav")), std::runtime_error); // not initialised
    other.initialise();
    EXPECT_THROW(other.play(dc, 1.0), std::runtime_error);                     // another engine's sample
    EXPECT_THROW(other.loadSample(dir.filePath("none.wav")), std::runtime_error);
    EXPECT_THROW(other.play(AudioSample{}, 1.0), std::runtime_error);

    const VoiceHandle v = engine.play(dc, 1.0);
    EXPECT_THROW(engine.setRelativePlaySpeed(v, 0.0), std::invalid_argument);
    EXPECT_THROW(engine.setRelativePlaySpeed(v, NAN), std::invalid_argument);
    EXPECT_THROW(engine.setRelativePlaySpeed(v, 100.0), std::invalid_argument);
    const AudioFrame before = engine.currentFrame();
    renderTo(engine, before + 1000);

    engine.initialise(); // a restart: voices end, samples are released, the clock goes on
    EXPECT_EQ(engine.activeVoices(), 0);
    EXPECT_GE(engine.currentFrame(), before + 1000);
    try {
        engine.play(dc, 1.0);
        ADD_FAILURE() << "played a released sample";
    } catch (const std::runtime_error &e) {
        EXPECT_NE(std::string(e.what()).find("no longer loaded"), std::string::npos) << e.what();
    }
    const AudioSample again = engine.loadSample(dir.filePath("dc.wav"));
    EXPECT_NO_THROW(engine.play(again, 1.0));

    // A volume outside 0..1 is held to it.
    SdlAudioEngine e(SdlAudioEngine::Output::offline);
    e.initialise();
    const AudioSample s = e.loadSample(dir.filePath("dc.wav"));
    e.play(s, 7.0, 0);
    e.play(s, -3.0, 0);
    e.play(s, NAN, 0);
    const std::vector<float> out = renderTo(e, 10);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
}

TEST_F(OfflineEngine, CallbacksFireOnTheirFramesInOrder)
{
    std::vector<std::pair<int, AudioFrame>> fired;
    auto *context = new QObject;
    engine.callAtFrame(3000, nullptr, [&] { fired.push_back({2, engine.currentFrame()}); });
    engine.callAtFrame(1000, nullptr, [&] {
        fired.push_back({1, engine.currentFrame()});
        // Scheduled from inside a callback, for a frame already reached: runs right after.
        engine.callAtFrame(500, nullptr, [&] { fired.push_back({4, engine.currentFrame()}); });
    });
    engine.callAtFrame(3000, nullptr, [&] { fired.push_back({3, engine.currentFrame()}); });
    engine.callAtFrame(2000, context, [&] { fired.push_back({99, engine.currentFrame()}); });
    delete context; // its callback must not run
    EXPECT_EQ(engine.nextCallbackFrame(), 1000);
    renderTo(engine, 5000);
    const std::vector<std::pair<int, AudioFrame>> want = {{1, 1000}, {4, 1000}, {2, 3000}, {3, 3000}};
    EXPECT_EQ(fired, want);
    EXPECT_EQ(engine.nextCallbackFrame(), -1);
}

TEST_F(OfflineEngine, RecordsEveryVoiceAsAskedFor)
{
    engine.setRecordVoices(true);
    const VoiceHandle a = engine.play(dc, 0.25, 100);
    engine.setRelativePlaySpeed(a, 0.5);
    engine.stop(a, 900);
    engine.play(dc, 1.0, 200);
    ASSERT_EQ(engine.voiceRecords().size(), 2u);
    const VoiceRecord &r = engine.voiceRecords()[0];
    EXPECT_EQ(r.sample, dir.path().section('/', -1) + "/dc");
    EXPECT_EQ(r.startFrame, 100);
    EXPECT_EQ(r.stopFrame, 900);
    EXPECT_DOUBLE_EQ(r.volume, 0.25);
    EXPECT_DOUBLE_EQ(r.speed, 0.5);
    EXPECT_EQ(engine.voiceRecords()[1].stopFrame, -1);
    EXPECT_EQ(engine.voiceRecords()[1].sampleFrames, 44100);
}

// The real device path, on whatever driver SDL_AUDIODRIVER names (dummy under CTest).
TEST(DeviceEngine, RunsOnTheDeviceClockAndFiresTimersOnTime)
{
    app();
    testsupport::LogCapture log;
    SdlAudioEngine engine;
    engine.initialise();
    ASSERT_TRUE(engine.isInitialised());
    EXPECT_FALSE(engine.driverName().isEmpty());
    if (engine.driverName() == "dummy") {
        EXPECT_TRUE(log.contains("no sound output"));
    }

    QTemporaryDir dir;
    const AudioSample s = engine.loadSample(makeWav(dir, "dc.wav", 4410, [](int) { return 0.5f; }));
    engine.play(s, 0.5);

    QElapsedTimer clock;
    clock.start();
    const AudioFrame target = engine.currentFrame() + 44100 / 5; // 200 ms ahead
    AudioFrame firedAt = -1;
    qint64 firedMs = -1;
    engine.callAtFrame(target, nullptr, [&] {
        firedAt = engine.currentFrame();
        firedMs = clock.elapsed();
    });
    while (firedAt < 0 && clock.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    ASSERT_GE(firedAt, 0) << "timer never fired";
    // Never before its frame (the clock moves in device blocks, so within one of it); how soon
    // after is a matter of load, which the benchmarks measure.
    EXPECT_GE(firedAt, target - 1024);
    EXPECT_GT(firedMs, 100);

    // A restart keeps the clock going forward and logs the silent output only once.
    const AudioFrame beforeRestart = engine.currentFrame();
    engine.initialise();
    EXPECT_TRUE(engine.isInitialised());
    EXPECT_GE(engine.currentFrame(), beforeRestart);
    EXPECT_LE(log.lines().filter("no sound output").size(), 1);
}

TEST(DeviceEngine, FallsBackToSilentOutputWithoutADevice)
{
    app();
    const QByteArray old = qgetenv("SDL_AUDIODRIVER");
    qputenv("SDL_AUDIODRIVER", "no-such-driver");
    testsupport::LogCapture log;
    {
        SdlAudioEngine engine;
        engine.initialise();
        EXPECT_TRUE(engine.isInitialised());
        EXPECT_EQ(engine.driverName(), "dummy");
        EXPECT_EQ(log.lines().filter("no sound output").size(), 1);
        engine.initialise();
        EXPECT_EQ(log.lines().filter("no sound output").size(), 1);
    }
    qputenv("SDL_AUDIODRIVER", old);
}
