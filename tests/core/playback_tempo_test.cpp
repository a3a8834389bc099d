// Playback across tempo changes and fermata holds on the real engine: the
// device clock places every note where the offline render does.
#include "core/audio/engine/audio_engine.h"
#include "core/audio/engine/sound.h"
#include "core/audio/engine/soundplayer.h"
#include "core/audio/engine/wav.h"
#include "core/audio/playback/playback.h"
#include "core/files/future_wait.h"
#include "core/model/music_model.h"
#include "core/settings/settings.h"
#include "musicxml_builder.h"
#include "playback_support.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <tuple>

using namespace musicxml;
using namespace playbacksupport;

namespace {

QCoreApplication &app() { return testsupport::coreApp(); }

} // namespace

// A tempo that changes within a measure and a fermata held: on the device clock every
// note keeps the place the offline render gives it, to the frame, and the render is heard there.
TEST(RealTime, TempoChangesAndHoldsKeepTheirFramesOnTheDeviceClock)
{
    app();
    QTemporaryDir dir;
    writeClickSet(dir.path());
    const QString faster = "<direction><direction-type><metronome><beat-unit>quarter</beat-unit><per-minute>180</per-minute>"
                           "</metronome></direction-type></direction>";
    const QString fermata = "<notations><fermata/></notations>";
    // Measure 2 goes from 120 to 180 before its third quarter; measure 3 holds its last quarter.
    auto score = readPlayed(playedScore(
        {{"Soprano", {quarters({"C4", "D4", "E4", "F4"}),
                      playedNote("G4", 1) + playedNote("A4", 1) + faster + playedNote("B4", 1) + playedNote("C5", 1),
                      playedNote("C4", 1) + playedNote("D4", 1) + playedNote("E4", 1) + playedNote("F4", 1, fermata)}},
         {"Alto", {quarters({"C4", "D4", "E4", "F4"}), quarters({"C4", "D4", "E4", "F4"}),
                   playedNote("A3", 2) + playedNote("B3", 2)}}}));

    // Each voice as (measure, frames after the measure's start, sounding frames).
    using Onset = std::tuple<int, AudioFrame, AudioFrame>;
    const auto onsetsOf = [&](SdlAudioEngine &engine, double speed, bool realTime) {
        SoundPlayer player(engine);
        waitFor(player.initSoundPlayer(dir.path() + "/"));
        engine.setRecordVoices(true);
        Playback p(*score, player);
        p.setSpeedPercent(speed);
        std::vector<std::pair<AudioFrame, AudioFrame>> measures;
        QObject::connect(&p, &Playback::measureStarted,
                         [&](int, int, int, qint64 start, qint64 length) { measures.emplace_back(start, length); });
        p.playMusic(fullPreset());
        if (realTime) {
            QEventLoop loop;
            QObject::connect(&p, &Playback::ended, &loop, &QEventLoop::quit);
            QTimer::singleShot(30000, &loop, &QEventLoop::quit);
            loop.exec();
        } else {
            for (int guard = 0; guard < 100000 && (p.isPlaying() || engine.activeVoices() > 0); ++guard) {
                engine.renderOffline(engine.currentFrame() + 512, {});
            }
        }
        EXPECT_FALSE(p.isPlaying());
        std::vector<Onset> out;
        for (const VoiceRecord &v : engine.voiceRecords()) {
            std::size_t m = 0;
            while (m + 1 < measures.size() && measures[m + 1].first <= v.startFrame) {
                ++m;
            }
            out.emplace_back(int(m), v.startFrame - measures[m].first, v.stopFrame - v.startFrame);
        }
        std::sort(out.begin(), out.end());
        // The measures follow each other without a gap.
        for (std::size_t k = 1; k < measures.size(); ++k) {
            EXPECT_GE(measures[k].first, measures[k - 1].first + measures[k - 1].second) << k;
        }
        return std::make_pair(out, measures);
    };

    SdlAudioEngine offline(SdlAudioEngine::Output::offline);
    const auto [rendered, renderedMeasures] = onsetsOf(offline, 200, false);
    ASSERT_GE(rendered.size(), 22u);
    ASSERT_EQ(renderedMeasures.size(), 3u);
    // Measure 2 at 200 %: two quarters of 250 ms, two of 166.7; measure 3 goes on at 180, a quarter
    // longer for the hold.
    EXPECT_EQ(renderedMeasures[1].second, offline.framesFor(833));
    EXPECT_EQ(renderedMeasures[2].second, offline.framesFor(833));
    // The alto's B3 sounds through the hold: half a note and a beat.
    EXPECT_NE(std::find(rendered.begin(), rendered.end(), Onset{2, offline.framesFor(333), offline.framesFor(500)}),
              rendered.end());

    SdlAudioEngine device(SdlAudioEngine::Output::device, 512);
    const auto [played, playedMeasures] = onsetsOf(device, 200, true);
    ASSERT_EQ(playedMeasures.size(), 3u);
    EXPECT_EQ(played, rendered);
}
