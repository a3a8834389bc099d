// The microphone through SDL's disk driver, which reads the "captured" sound
// from a file: the pitch sung comes through on the playback clock, in order.
#include "core/audio/engine/audio_engine.h"
#include "core/audio/singing/microphone.h"
#include "core/audio/singing/grading.h"
#include "sung_take.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

std::optional<double> medianPitch(const std::vector<ClockedPitch> &e, AudioFrame from, AudioFrame to)
{
    std::vector<double> v;
    for (const ClockedPitch &p : e) {
        if (p.frame >= from && p.frame < to && p.clear && p.midi > 0) {
            v.push_back(p.midi);
        }
    }
    if (v.empty()) {
        return std::nullopt;
    }
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

} // namespace

TEST(Microphone, WhatTheDiskDriverCapturesIsFollowedOnThePlaybackClock)
{
    QTemporaryDir dir;
    // A4 for a second, C5 for a second, then silence.
    const std::vector<WrittenNote> sung{{0, "1", 69, 0, 1000, true}, {0, "1", 72, 1000, 2000, true}};
    std::vector<float> take = sungtake::voice(sung, {}, 1500);
    ASSERT_TRUE(testsupport::useDiskAudio(dir.path(), take));

    SdlAudioEngine engine(SdlAudioEngine::Output::device, 512);
    engine.initialise();
    ASSERT_TRUE(engine.isInitialised());
    ASSERT_EQ(engine.driverName(), "disk");
    EXPECT_FALSE(Microphone::captureDevices().isEmpty());

    Microphone mic(engine);
    const AudioFrame before = engine.currentFrame();
    ASSERT_TRUE(mic.start(0)) << mic.error().toStdString();
    mic.setKeepTake(true);
    std::vector<ClockedPitch> heard;
    QElapsedTimer clock;
    clock.start();
    // About 320 estimates in the 3.2 s of the take; the disk driver runs in real time.
    while (heard.size() < 300 && clock.elapsed() < 15000) {
        QThread::msleep(20);
        const auto more = mic.takeEstimates();
        heard.insert(heard.end(), more.begin(), more.end());
    }
    mic.stop();
    ASSERT_GE(heard.size(), 300u);
    EXPECT_FALSE(mic.isOpen());
    EXPECT_GE(mic.keptTake().size(), size_t(2 * sungtake::rate));

    for (size_t i = 1; i < heard.size(); ++i) {
        ASSERT_GT(heard[i].frame, heard[i - 1].frame) << i;
    }
    // The first estimate belongs to the start of the capture, not to some time before playback began.
    const AudioFrame start = heard.front().frame;
    EXPECT_GE(start, before - engine.outputLatencyFrames() - 4 * 2048);
    const int rate = engine.sampleRate();
    const auto a = medianPitch(heard, start + rate / 5, start + rate * 4 / 5);
    const auto c = medianPitch(heard, start + rate * 6 / 5, start + rate * 9 / 5);
    ASSERT_TRUE(a && c);
    EXPECT_NEAR(*a, 69.0, 0.3);
    EXPECT_NEAR(*c, 72.0, 0.3);
    EXPECT_FALSE(medianPitch(heard, start + rate * 23 / 10, start + rate * 3));
}

TEST(Microphone, StampsFollowTheClockWhenTheCaptureRunsAtAnotherSpeed)
{
    // SDL's disk driver waits whole milliseconds per block: with the engine's blocks of 256
    // frames its output clock runs about 16 % fast, its capture of 512 about 5 %. A microphone
    // and a loudspeaker on different sound cards drift the same way, only more slowly. Counting
    // captured samples from the first block alone would leave the stamps a second behind the
    // clock after ten seconds.
    QTemporaryDir dir;
    std::vector<WrittenNote> sung;
    for (int k = 0; k < 10; ++k) {
        sung.push_back({0, "1", 60 + 2 * (k % 5), k * 1000.0, k * 1000.0 + 1000, true});
    }
    ASSERT_TRUE(testsupport::useDiskAudio(dir.path(), sungtake::voice(sung, {}, 500)));
    SdlAudioEngine engine(SdlAudioEngine::Output::device, 256);
    engine.initialise();
    ASSERT_TRUE(engine.isInitialised());
    Microphone mic(engine);
    ASSERT_TRUE(mic.start(0)) << mic.error().toStdString();
    QElapsedTimer clock;
    clock.start();
    std::vector<double> lagMs; // how far behind the clock the newest stamp is, at each fetch
    std::vector<ClockedPitch> heard;
    while (clock.elapsed() < 9000) {
        QThread::msleep(20);
        const auto more = mic.takeEstimates();
        if (!more.empty()) {
            lagMs.push_back(1000.0 * double(engine.currentFrame() - more.back().frame) / engine.sampleRate());
            heard.insert(heard.end(), more.begin(), more.end());
        }
    }
    mic.stop();
    ASSERT_GT(lagMs.size(), 100u);
    // Late in the capture the newest stamp is still about a block and the latencies behind the clock.
    // (A busy machine may hold up a fetch now and then: the median must stay low, and no fetch far off.)
    std::vector<double> late(lagMs.end() - 50, lagMs.end());
    std::sort(late.begin(), late.end());
    EXPECT_LT(std::abs(late[late.size() / 2]), 200.0);
    EXPECT_LT(late.back(), 450.0);
    EXPECT_GT(late.front(), -200.0);
    // Following the clock never turns time back.
    for (size_t i = 1; i < heard.size(); ++i) {
        ASSERT_GT(heard[i].frame, heard[i - 1].frame) << i;
    }
}
