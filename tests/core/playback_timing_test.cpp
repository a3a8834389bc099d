// Playback's timeline on the audio clock: a change of speed or of the fermata
// holds while playing, a UI thread held up near a bar line, and the
// metronome's beats in a pickup and under a change of time signature. The
// real engine renders offline; a held-up thread is the clock going on
// (render() mixes without running the chain's calls) while nothing runs them.
#include "core/audio/engine/audio_engine.h"
#include "core/audio/engine/sound.h"
#include "core/audio/engine/soundplayer.h"
#include "core/audio/playback/playback.h"
#include "core/layout/timing.h"
#include "core/model/music_model.h"
#include "musicxml_builder.h"
#include "playback_support.h"
#include "sound_recording_engine.h"
#include "test_support.h"

#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

using namespace musicxml;
using namespace playbacksupport;

namespace {

constexpr AudioFrame timingQuarter = 22050; // 500 ms at 120 a minute
constexpr AudioFrame timingMeasure = 4 * timingQuarter;
constexpr AudioFrame timingLookAhead = 2205; // 50 ms: the first measure's start after play

const QString timingFourMeasures =
    playedScore({{"Soprano", {quarters({"C4", "D4", "E4", "F4"}), quarters({"G4", "A4", "B4", "C5"}),
                              quarters({"C4", "D4", "E4", "F4"}), quarters({"G4", "A4", "B4", "C5"})}}});

// The onsets of a render of click samples: the first frame of each spike.
std::vector<AudioFrame> timingOnsets(const std::vector<float> &stereo)
{
    std::vector<AudioFrame> out;
    for (std::size_t f = 0; f < stereo.size() / 2; ++f) {
        if (std::fabs(stereo[2 * f]) > 0.05f) {
            out.push_back(AudioFrame(f));
        }
    }
    return out;
}

class PlaybackTiming : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::coreApp();
        writeClickSet(dir.path());
        waitFor(player.initSoundPlayer(dir.path() + "/"));
        engine.setRecordVoices(true);
    }

    void start(const QString &xml)
    {
        score = readPlayed(xml);
        playback = std::make_unique<Playback>(*score, player);
        QObject::connect(playback.get(), &Playback::measureStarted,
                         [this](int i, int, int, qint64 start, qint64 length) { measures.push_back({i, start, length}); });
    }

    // Renders block by block until playing ended and all is silent; each is called after every block.
    void renderAll(const std::function<void(AudioFrame)> &each = {})
    {
        for (int guard = 0; guard < 100000 && (playback->isPlaying() || engine.activeVoices() > 0); ++guard) {
            engine.renderOffline(engine.currentFrame() + 512,
                                 [&](const float *s, int n) { out.insert(out.end(), s, s + 2 * n); });
            if (each) {
                each(engine.currentFrame());
            }
        }
    }

    // The thread that runs the chain is held up for frames: the device goes on sounding meanwhile.
    void holdUp(AudioFrame frames)
    {
        std::vector<float> block(std::size_t(frames) * 2);
        engine.render(block.data(), int(frames));
        out.insert(out.end(), block.begin(), block.end());
    }

    // The voices that were not taken back before they began.
    std::vector<VoiceRecord> sounding() const
    {
        std::vector<VoiceRecord> v;
        for (const VoiceRecord &r : engine.voiceRecords()) {
            if (r.stopFrame < 0 || r.stopFrame >= r.startFrame) {
                v.push_back(r);
            }
        }
        std::sort(v.begin(), v.end(), [](const VoiceRecord &a, const VoiceRecord &b) { return a.startFrame < b.startFrame; });
        return v;
    }

    struct Announced {
        int index;
        AudioFrame start;
        AudioFrame length;
    };
    QTemporaryDir dir;
    SdlAudioEngine engine{SdlAudioEngine::Output::offline};
    SoundPlayer player{engine};
    std::unique_ptr<Score> score;
    std::unique_ptr<Playback> playback;
    std::vector<Announced> measures;
    std::vector<float> out;
};

} // namespace

// The speed doubled while the second measure plays: early in it (the third not yet handed to the
// engine), in its last half second (the third handed over but not announced: taken back and handed
// over anew), and in its last 50 ms (the third announced: it keeps the old speed, the fourth takes
// the new). Each measure sounds wholly at one speed, the next begins where it ends, and no note
// of one sounds on into the next.
TEST_F(PlaybackTiming, ASpeedChangedWhilePlayingNeverLetsAMeasureOverlapTheNext)
{
    struct Case {
        const char *when;
        AudioFrame at; // frames after the first measure's start
        int firstFaster; // the first measure at 200 %
    };
    const AudioFrame f0 = timingLookAhead;
    for (const Case c : {Case{"early in the measure", timingMeasure + timingQuarter, 2},
                         Case{"in its last half second", 2 * timingMeasure - timingQuarter / 2, 2},
                         Case{"in its last 50 ms", 2 * timingMeasure - 1000, 3}}) {
        SCOPED_TRACE(c.when);
        engine.setRecordVoices(true);
        out.clear();
        measures.clear();
        start(timingFourMeasures);
        const AudioFrame pressedAt = engine.currentFrame();
        playback->playMusic(fullPreset());
        bool changed = false;
        renderAll([&](AudioFrame now) {
            if (!changed && now >= pressedAt + f0 + c.at) {
                playback->setSpeedPercent(200);
                changed = true;
            }
        });
        ASSERT_TRUE(changed);

        // Measure starts: each where the one before ends at the speed it was played at.
        std::vector<AudioFrame> starts;
        std::vector<AudioFrame> quartersOf;
        AudioFrame at = pressedAt + f0;
        for (int m = 0; m < 4; ++m) {
            const AudioFrame q = m >= c.firstFaster ? timingQuarter / 2 : timingQuarter;
            starts.push_back(at);
            quartersOf.push_back(q);
            at += 4 * q;
        }
        ASSERT_EQ(measures.size(), 4u);
        for (std::size_t m = 0; m < 4; ++m) {
            EXPECT_EQ(measures[m].index, int(m));
            EXPECT_EQ(measures[m].start, starts[m]) << m;
            EXPECT_EQ(measures[m].length, 4 * quartersOf[m]) << m;
        }
        // Every note on its quarter, sounding one quarter of its own measure's speed.
        const std::vector<VoiceRecord> voices = sounding();
        ASSERT_EQ(voices.size(), 16u);
        for (std::size_t k = 0; k < 16; ++k) {
            const std::size_t m = k / 4;
            EXPECT_EQ(voices[k].startFrame, starts[m] + AudioFrame(k % 4) * quartersOf[m]) << k;
            EXPECT_EQ(voices[k].stopFrame, voices[k].startFrame + quartersOf[m]) << k;
            if (m + 1 < 4) {
                EXPECT_LE(voices[k].stopFrame, starts[m + 1]) << k << ": sounds on into the next measure";
            }
        }
        // Heard: nothing taken back sounds, every onset is one of the notes.
        std::vector<AudioFrame> want;
        for (const VoiceRecord &v : voices) {
            want.push_back(v.startFrame - pressedAt);
        }
        const std::vector<AudioFrame> heard = timingOnsets(out);
        EXPECT_EQ(heard, want);
        engine.renderOffline(engine.currentFrame() + 44100, {});
    }
}

// The fermata holds switched off while the measure before the held one plays, after that measure was
// handed over: the held measure is played in time, and it ends where its notes do.
TEST_F(PlaybackTiming, SwitchingTheHoldsWhilePlayingTimesTheNextMeasureOneWay)
{
    const QString fermata = "<notations><fermata/></notations>";
    start(playedScore({{"Soprano", {quarters({"C4", "D4", "E4", "F4"}),
                                    playedNote("G4", 1) + playedNote("A4", 1) + playedNote("B4", 1) +
                                        playedNote("C5", 1, fermata),
                                    quarters({"C4", "D4", "E4", "F4"})}}}));
    const Measure &held = *score->parts.front()->measures[1];
    ASSERT_GT(measureMilliseconds(held, 100, true), measureMilliseconds(held, 100, false)); // the hold lengthens it
    playback->playMusic(fullPreset());
    bool switched = false;
    renderAll([&](AudioFrame now) {
        if (!switched && now >= timingLookAhead + timingMeasure - timingQuarter / 2) {
            playback->setHoldFermatas(false);
            switched = true;
        }
    });
    ASSERT_EQ(measures.size(), 3u);
    EXPECT_EQ(measures[1].length, engine.framesFor(measureMilliseconds(held, 100, false)));
    EXPECT_EQ(measures[2].start, measures[1].start + measures[1].length);
    const std::vector<VoiceRecord> voices = sounding();
    ASSERT_EQ(voices.size(), 12u);
    for (std::size_t k = 4; k < 8; ++k) {
        EXPECT_EQ(voices[k].startFrame, measures[1].start + AudioFrame(k - 4) * timingQuarter) << k;
        EXPECT_LE(voices[k].stopFrame, measures[2].start) << k;
    }
}

// The thread that runs the chain held up near the third measure's bar line, as a busy window may
// hold it: for less than the time measures are handed over ahead, nothing moves; for longer, only
// the notes of that measure already due when it is handed over are left out; every measure keeps
// its frame on the grid, and nothing sounds off it.
TEST_F(PlaybackTiming, AHeldUpThreadLeavesTheMeasuresOnTheirFrames)
{
    struct Case {
        const char *what;
        AudioFrame from; // frames after the first measure's start
        AudioFrame length;
        std::vector<int> lost; // quarters (counted from the first) not heard
    };
    const AudioFrame barLine = 2 * timingMeasure;
    for (const Case &c : {Case{"300 ms across the bar line", barLine - 10000, engine.framesFor(300), {}},
                          Case{"a second across the bar line", barLine - 25000, engine.framesFor(1000), {8}},
                          Case{"three seconds", barLine - 25000, engine.framesFor(3000), {8, 9, 10, 11, 12}}}) {
        SCOPED_TRACE(c.what);
        out.clear();
        measures.clear();
        engine.setRecordVoices(true);
        start(timingFourMeasures);
        const AudioFrame pressedAt = engine.currentFrame();
        playback->playMusic(fullPreset());
        bool held = false;
        renderAll([&](AudioFrame now) {
            if (!held && now + 512 > pressedAt + timingLookAhead + c.from) {
                engine.renderOffline(pressedAt + timingLookAhead + c.from,
                                     [&](const float *s, int n) { out.insert(out.end(), s, s + 2 * n); });
                holdUp(c.length);
                held = true;
            }
        });
        ASSERT_TRUE(held);
        const AudioFrame f0 = pressedAt + timingLookAhead;
        ASSERT_EQ(measures.size(), 4u);
        for (std::size_t m = 0; m < 4; ++m) {
            EXPECT_EQ(measures[m].start, f0 + AudioFrame(m) * timingMeasure) << m;
        }
        std::vector<AudioFrame> want;
        for (int k = 0; k < 16; ++k) {
            if (std::find(c.lost.begin(), c.lost.end(), k) == c.lost.end()) {
                want.push_back(timingLookAhead + k * timingQuarter);
            }
        }
        EXPECT_EQ(timingOnsets(out), want);
        std::vector<AudioFrame> placed;
        for (const VoiceRecord &v : sounding()) {
            placed.push_back(v.startFrame - pressedAt);
        }
        EXPECT_EQ(placed, want);
        engine.renderOffline(engine.currentFrame() + 44100, {});
    }
}

// Pause while the next measure is already handed over: it is taken back and never sounds; play goes
// on with it on the frame the paused measure ends.
TEST_F(PlaybackTiming, PauseTakesBackTheMeasureHandedOverAhead)
{
    start(timingFourMeasures);
    playback->playMusic(fullPreset());
    bool paused = false;
    renderAll([&](AudioFrame now) {
        if (!paused && now >= timingLookAhead + 2 * timingMeasure - timingQuarter / 2) {
            paused = true;
            playback->pauseMusic();
        }
    });
    ASSERT_TRUE(paused);
    std::vector<AudioFrame> want;
    for (int k = 0; k < 8; ++k) {
        want.push_back(timingLookAhead + k * timingQuarter);
    }
    EXPECT_EQ(timingOnsets(out), want);
    EXPECT_EQ(playback->currentMeasure(), 2);
    EXPECT_EQ(playback->scheduledEndFrame(), timingLookAhead + 2 * timingMeasure);
    EXPECT_EQ(measures.size(), 2u);
}

// The metronome counts each measure's own time signature; a pickup's beats are the last ones of a bar,
// so its clicks are all weak and the strong click falls on the first full bar's first beat.
TEST(PlaybackTimingClicks, APickupsBeatsAreCountedFromItsEndAndEachMeasureKeepsItsTime)
{
    testsupport::coreApp();
    RecordingEngine engine;
    SoundPlayer player{engine};
    waitFor(player.initSoundPlayer("piano/"));
    auto score = readPlayed(playedScore({{"Soprano", {quarters({"G4"}), quarters({"C4", "D4", "E4", "F4"}),
                                                      time(3, 4) + quarters({"G4", "A4", "B4"}),
                                                      time(6, 8) + playedNote("C5", 3)}}}));
    Playback playback(*score, player);
    std::vector<std::pair<AudioFrame, AudioFrame>> measures;
    QObject::connect(&playback, &Playback::measureStarted,
                     [&](int, int, int, qint64 start, qint64 length) { measures.emplace_back(start, length); });
    playback.setMetronome(true);
    playback.playMusic(fullPreset());
    engine.runOut();

    ASSERT_EQ(measures.size(), 4u);
    const AudioFrame f0 = timingLookAhead;
    const AudioFrame q = timingQuarter;
    EXPECT_EQ(measures[0].second, q); // the pickup: one quarter
    const AudioFrame e = q / 2;       // an eighth
    const std::vector<std::pair<const char *, AudioFrame>> want = {
        {"click/weak", f0}, // the pickup's beat is the bar's fourth
        {"click/strong", f0 + q}, {"click/weak", f0 + 2 * q}, {"click/weak", f0 + 3 * q}, {"click/weak", f0 + 4 * q},
        {"click/strong", f0 + 5 * q}, {"click/weak", f0 + 6 * q}, {"click/weak", f0 + 7 * q},
        {"click/strong", f0 + 8 * q}, {"click/weak", f0 + 8 * q + e}, {"click/weak", f0 + 8 * q + 2 * e},
        {"click/weak", f0 + 8 * q + 3 * e}, {"click/weak", f0 + 8 * q + 4 * e}, {"click/weak", f0 + 8 * q + 5 * e}};
    std::vector<std::pair<QString, AudioFrame>> clicks;
    for (const auto &v : engine.voices) {
        if (v.sample.startsWith("click/")) {
            clicks.emplace_back(v.sample, v.start);
        }
    }
    ASSERT_EQ(clicks.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) {
        EXPECT_EQ(clicks[k].first, want[k].first) << k;
        EXPECT_EQ(clicks[k].second, want[k].second) << k;
    }
}
