// Playback: the measure chain on the audio clock. The logic runs against a
// recording engine whose clock the test moves; the timing is also checked
// through the real engine rendering offline, from the sound it makes.
#include "core/audio/engine/audio_engine.h"
#include "core/files/future_wait.h"
#include "core/model/music_model.h"
#include "core/audio/playback/playback.h"
#include "core/settings/settings.h"
#include "core/audio/engine/sound.h"
#include "sound_recording_engine.h"
#include "musicxml_builder.h"
#include "playback_support.h"
#include "core/audio/engine/soundplayer.h"
#include "test_support.h"
#include "core/audio/engine/wav.h"
#include "core/files/score_loading.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

using namespace musicxml;
using namespace playbacksupport;

namespace {

QCoreApplication &app() { return testsupport::coreApp(); }

constexpr AudioFrame quarterFrames = 22050; // 500 ms at 120 a minute
constexpr AudioFrame measureFrames = 4 * quarterFrames;
constexpr AudioFrame lookAhead = 2205; // 50 ms

struct MeasureSignal {
    int index;
    int lengthMs;
    AudioFrame start;
    AudioFrame length;
    AudioFrame emittedAt;
};

class Chain : public ::testing::Test {
protected:
    void SetUp() override
    {
        app();
        waitFor(player.initSoundPlayer("piano/"));
        engine.voices.clear();
    }

    void load(const QString &xml)
    {
        score = readPlayed(xml);
        playback = std::make_unique<Playback>(*score, player);
        QObject::connect(playback.get(), &Playback::measureStarted, [this](int i, int ms, int, qint64 start, qint64 len) {
            measures.push_back({i, ms, start, len, engine.frame});
        });
        QObject::connect(playback.get(), &Playback::ended, [this] { ++endedCount; });
    }

    // Start frames of the voices of one sample, in order.
    std::vector<AudioFrame> startsOf(const QString &sample) const
    {
        std::vector<AudioFrame> out;
        for (const auto &v : engine.voices) {
            if (v.sample == sample) {
                out.push_back(v.start);
            }
        }
        return out;
    }

    RecordingEngine engine;
    SoundPlayer player{engine};
    std::unique_ptr<Score> score;
    std::unique_ptr<Playback> playback;
    std::vector<MeasureSignal> measures;
    int endedCount = 0;
    const Preset preset = fullPreset();
};

const QString fourMeasures = playedScore({{"Soprano",
                                            {quarters({"C4", "D4", "E4", "F4"}), quarters({"G4", "A4", "B4", "C5"}),
                                             quarters({"C4", "D4", "E4", "F4"}), quarters({"G4", "A4", "B4", "C5"})}}});

} // namespace

TEST_F(Chain, EveryNoteIsPlacedOnItsFrameAheadOfTime)
{
    load(fourMeasures);
    engine.frame = 1000;
    playback->playMusic(preset);
    EXPECT_TRUE(playback->isPlaying());
    engine.runOut();

    const AudioFrame f0 = 1000 + lookAhead;
    ASSERT_EQ(engine.voices.size(), 16u);
    for (std::size_t k = 0; k < 16; ++k) {
        EXPECT_EQ(engine.voices[k].start, f0 + AudioFrame(k) * quarterFrames) << k;
        EXPECT_EQ(engine.voices[k].stop, engine.voices[k].start + quarterFrames) << k;
        EXPECT_EQ(engine.voices[k].speed, 1.0);
    }
    ASSERT_EQ(measures.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(measures[std::size_t(k)].index, k);
        EXPECT_EQ(measures[std::size_t(k)].lengthMs, 2000);
        EXPECT_EQ(measures[std::size_t(k)].start, f0 + k * measureFrames);
        EXPECT_EQ(measures[std::size_t(k)].length, measureFrames);
        if (k > 0) {
            // Each step runs the look-ahead before its measure, never after it has begun.
            EXPECT_EQ(measures[std::size_t(k)].emittedAt, measures[std::size_t(k)].start - lookAhead);
        }
    }
    EXPECT_FALSE(playback->isPlaying());
    EXPECT_EQ(playback->currentMeasure(), 4); // one past the last
    EXPECT_EQ(endedCount, 1);

    // Play after the end does nothing.
    engine.voices.clear();
    playback->playMusic(preset);
    engine.runOut();
    EXPECT_TRUE(engine.voices.empty());
    EXPECT_FALSE(playback->isPlaying());
    EXPECT_EQ(playback->currentMeasure(), 4);
}

TEST_F(Chain, PlayFromTheLastMeasureSoundsItThenStops)
{
    load(fourMeasures);
    playback->movePositionsToMeasure(3);
    playback->playMusic(preset);
    engine.runOut();
    EXPECT_EQ(startsOf("piano/G4").size(), 1u);
    EXPECT_EQ(engine.voices.size(), 4u);
    EXPECT_EQ(playback->currentMeasure(), 4);
    EXPECT_FALSE(playback->isPlaying());
}

TEST_F(Chain, PauseLetsTheMeasureFinishAndPlayGoesOnAfterIt)
{
    load(fourMeasures);
    playback->playMusic(preset);
    const AudioFrame f0 = lookAhead;
    engine.advanceTo(f0 + measureFrames + measureFrames / 2); // the middle of measure 2
    playback->pauseMusic();
    EXPECT_FALSE(playback->isPlaying());
    EXPECT_EQ(playback->currentMeasure(), 2);
    engine.runOut();
    EXPECT_EQ(engine.voices.size(), 8u); // measures 1 and 2 in full, nothing after

    // Play again at once, before the paused measure has ended: the next measure
    // follows on the beat, as the line arrives there.
    engine.voices.clear();
    engine.frame = f0 + measureFrames + measureFrames / 2 + 100;
    playback->playMusic(preset);
    engine.runOut();
    ASSERT_EQ(engine.voices.size(), 8u);
    EXPECT_EQ(engine.voices.front().start, f0 + 2 * measureFrames);
    EXPECT_EQ(engine.voices.front().sample, "piano/C4");
}

TEST_F(Chain, OnlyTheNewestChainPlays)
{
    load(fourMeasures);
    playback->playMusic(preset);
    engine.advanceTo(lookAhead + 1000);
    playback->pauseMusic();
    // Back to the start and play again while the old chain's step is still pending.
    playback->movePositionsToMeasure(0);
    playback->playMusic(preset);
    playback->pauseMusic();
    playback->playMusic(preset);
    engine.runOut();

    std::vector<int> indexes;
    for (const MeasureSignal &m : measures) {
        indexes.push_back(m.index);
    }
    // The first chain's measure 1, a second chain's measure 1 (paused at once), then
    // the last chain from measure 2 on; never two measures at the same time.
    EXPECT_EQ(indexes, (std::vector<int>{0, 0, 1, 2, 3}));
    for (std::size_t k = 2; k < measures.size(); ++k) {
        EXPECT_EQ(measures[k].start, measures[k - 1].start + measureFrames) << k;
    }
    EXPECT_EQ(startsOf("piano/G4").size(), 2u); // measures 2 and 4, once each
}

TEST_F(Chain, SpeedZeroHoldsTheChainUntilTheSpeedIsRaised)
{
    load(fourMeasures);
    int waiting = 0;
    QObject::connect(playback.get(), &Playback::waitingForSpeed, [&](int) { ++waiting; });
    playback->playMusic(preset);
    engine.advanceTo(lookAhead + 1000);
    playback->setSpeedPercent(0);
    engine.advanceTo(engine.frame + 10 * 44100); // ten seconds later
    EXPECT_TRUE(playback->isPlaying());
    EXPECT_TRUE(playback->isWaitingForSpeed());
    EXPECT_EQ(waiting, 1);
    EXPECT_EQ(playback->currentMeasure(), 1);
    EXPECT_EQ(engine.voices.size(), 4u); // only the first measure sounded
    EXPECT_LE(engine.pendingCalls(), 1u);  // one light look per interval, no pile-up

    playback->setSpeedPercent(200);
    const AudioFrame raised = engine.frame;
    engine.runOut();
    ASSERT_EQ(engine.voices.size(), 16u);
    // Measure 2 was built again at the new speed: quarters of 250 ms, starting soon after the raise.
    EXPECT_GE(engine.voices[4].start, raised);
    EXPECT_LE(engine.voices[4].start, raised + 44100 / 10 + lookAhead);
    EXPECT_EQ(engine.voices[5].start - engine.voices[4].start, quarterFrames / 2);
    EXPECT_FALSE(playback->isPlaying());

    // Play pressed at speed 0: nothing sounds, nothing hangs, pause leaves the measure where it is.
    engine.voices.clear();
    playback->movePositionsToMeasure(0);
    playback->setSpeedPercent(0);
    playback->playMusic(preset);
    engine.advanceTo(engine.frame + 5 * 44100);
    EXPECT_TRUE(engine.voices.empty());
    playback->pauseMusic();
    EXPECT_EQ(playback->currentMeasure(), 0);
    engine.runOut();
    EXPECT_EQ(engine.pendingCalls(), 0u);
}

TEST_F(Chain, SkipFindsTheNextMeasureWithNotesThenTheNextSoundingOne)
{
    load(playedScore({
        {"Soprano",
         {quarters({"C4", "D4", "E4", "F4"}), playedRest(4), playedRest(4), quarters({"G4"}) + playedRest(3),
          playedRest(4), playedRest(4)}},
        {"Alto",
         {playedRest(4), playedRest(4), quarters({"A3"}) + playedRest(3), playedRest(4), playedRest(4), playedRest(4)}},
    }));
    score->parts[1]->soundIconColumn.flags = {false, false, false};
    std::vector<int> moved;
    QObject::connect(playback.get(), &Playback::moveToMeasure, [&](int i) { moved.push_back(i); });
    playback->playMusic(preset);
    engine.advanceTo(lookAhead + 100);

    playback->skipMeasures(); // any part: the alto's measure 3
    EXPECT_FALSE(playback->isPlaying());
    EXPECT_EQ(playback->currentMeasure(), 2);
    playback->skipMeasures(); // sounding parts only: the soprano's measure 4
    EXPECT_EQ(playback->currentMeasure(), 3);
    playback->skipMeasures(); // nothing more: the last measure
    EXPECT_EQ(playback->currentMeasure(), 5);
    EXPECT_EQ(moved, (std::vector<int>{2, 3, 5}));

    engine.voices.clear();
    engine.runOut();
    EXPECT_TRUE(engine.voices.empty()); // the stopped chain never went on

    playback->movePositionsToMeasure(-1);
    const std::size_t before = moved.size();
    playback->skipMeasures(); // standing before the score: nothing to skip from
    EXPECT_EQ(moved.size(), before);
}

TEST_F(Chain, AScoreReadAnewOrEmptyEndsTheChainWithoutHarm)
{
    load(fourMeasures);
    playback->playMusic(preset);
    engine.advanceTo(lookAhead + 1000);
    readScoreText(*score, playedScore({{"Soprano", {quarters({"C4"}) + playedRest(3)}}})); // one measure now
    engine.runOut();
    EXPECT_FALSE(playback->isPlaying());

    auto empty = std::make_unique<Score>();
    Playback p(*empty, player);
    p.playMusic(preset);
    engine.runOut();
    EXPECT_FALSE(p.isPlaying());
    p.skipMeasures();
    EXPECT_EQ(p.currentMeasure(), 0);

    // A playback that goes away with its step pending leaves nothing behind.
    auto gone = std::make_unique<Playback>(*score, player);
    gone->playMusic(preset);
    gone.reset();
    engine.runOut();
}

// ---------------------------------------------------------------------------
// The order of play: repeats on the audio clock.

namespace {

const QString forwardRepeat = "<barline location=\"left\"><bar-style>heavy-light</bar-style>"
                              "<repeat direction=\"forward\"/></barline>";
const QString backwardRepeat = "<barline location=\"right\"><bar-style>light-heavy</bar-style>"
                               "<repeat direction=\"backward\"/></barline>";

// Measure 1 ties into the repeat's first measure; the repeat's last measure ties over the backward repeat into measure 4:
// played as written 1 2 3 2 3 4.
const QString tiedRepeat = playedScore(
    {{"Soprano",
      {playedNote("C4", 1) + playedNote("C4", 1) + playedNote("C4", 1) + playedNote("C4", 1, tieStart()),
       forwardRepeat + playedNote("C4", 1, tieStop()) + playedNote("D4", 1) + playedNote("E4", 1) + playedNote("F4", 1),
       playedNote("G4", 1) + playedNote("A4", 1) + playedNote("B4", 1) + playedNote("C5", 1, tieStart()) + backwardRepeat,
       playedNote("C5", 1, tieStop()) + playedRest(3)}}});

struct Voiced {
    const char *sample;
    AudioFrame start; // from the first measure's start
    AudioFrame stop;
};

} // namespace

TEST_F(Chain, ARepeatedPassageSoundsOnTheFramesOfTheSequence)
{
    load(tiedRepeat);
    ASSERT_EQ(score->playOrder.steps,
              (std::vector<PlayStep>{{0, 1}, {1, 1}, {2, 1}, {1, 2}, {2, 2}, {3, 1}}));
    std::vector<std::pair<int, int>> stepSignals; // (measure, pass)
    QObject::connect(playback.get(), &Playback::stepStarted,
                     [&](int, int measure, int pass, int) { stepSignals.emplace_back(measure, pass); });
    std::vector<int> measureAtStep;
    QObject::connect(playback.get(), &Playback::measureStarted,
                     [&](int, int, int, qint64, qint64) { measureAtStep.push_back(playback->currentMeasure()); });
    playback->playMusic(preset);
    engine.runOut();

    const AudioFrame q = quarterFrames;
    const AudioFrame S = 4 * q; // one measure
    const std::vector<Voiced> want = {
        // measure 1: the last C4 holds on into the repeat's first measure
        {"piano/C4", 0, q}, {"piano/C4", q, 2 * q}, {"piano/C4", 2 * q, 3 * q}, {"piano/C4", 3 * q, 5 * q},
        // measure 2, first time: its C4 was tied from before and is not struck again
        {"piano/D4", S + q, S + 2 * q}, {"piano/E4", S + 2 * q, S + 3 * q}, {"piano/F4", S + 3 * q, S + 4 * q},
        // measure 3, first time: the tied C5 stops at the jump back, not a beat later
        {"piano/G4", 2 * S, 2 * S + q}, {"piano/A4", 2 * S + q, 2 * S + 2 * q}, {"piano/B4", 2 * S + 2 * q, 2 * S + 3 * q},
        {"piano/C5", 2 * S + 3 * q, 3 * S},
        // measure 2, second time: its C4 now comes after a jump and is struck
        {"piano/C4", 3 * S, 3 * S + q}, {"piano/D4", 3 * S + q, 3 * S + 2 * q}, {"piano/E4", 3 * S + 2 * q, 3 * S + 3 * q},
        {"piano/F4", 3 * S + 3 * q, 4 * S},
        // measure 3, second time: the tied C5 holds on into measure 4
        {"piano/G4", 4 * S, 4 * S + q}, {"piano/A4", 4 * S + q, 4 * S + 2 * q}, {"piano/B4", 4 * S + 2 * q, 4 * S + 3 * q},
        {"piano/C5", 4 * S + 3 * q, 5 * S + q},
    };
    ASSERT_EQ(engine.voices.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(engine.voices[k].sample, want[k].sample);
        EXPECT_EQ(engine.voices[k].start, lookAhead + want[k].start);
        EXPECT_EQ(engine.voices[k].stop, lookAhead + want[k].stop);
    }
    // Every step starts where the one before ends, the jump back included.
    ASSERT_EQ(measures.size(), 6u);
    for (std::size_t k = 0; k < measures.size(); ++k) {
        EXPECT_EQ(measures[k].start, lookAhead + AudioFrame(k) * S) << k;
    }
    EXPECT_EQ(measureAtStep, (std::vector<int>{0, 1, 2, 1, 2, 3}));
    EXPECT_EQ(stepSignals, (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}, {2, 1}, {1, 2}, {2, 2}, {3, 1}}));
    EXPECT_EQ(playback->currentMeasure(), 4);
    EXPECT_EQ(endedCount, 1);
}

TEST_F(Chain, StraightThroughPlaysEveryMeasureOnce)
{
    load(tiedRepeat);
    playback->setPlayAsWritten(false);
    EXPECT_FALSE(playback->order().hasRepeats());
    playback->playMusic(preset);
    engine.runOut();
    std::vector<int> indexes;
    for (const MeasureSignal &m : measures) {
        indexes.push_back(m.index);
    }
    EXPECT_EQ(indexes, (std::vector<int>{0, 1, 2, 3}));
    // Straight on, both ties hold over their bar lines.
    ASSERT_EQ(engine.voices.size(), 11u);
    EXPECT_EQ(engine.voices[3].stop - engine.voices[3].start, 2 * quarterFrames);
    EXPECT_EQ(engine.voices[10].sample, "piano/C5");
    EXPECT_EQ(engine.voices[10].stop - engine.voices[10].start, 2 * quarterFrames);
}

TEST_F(Chain, SwitchingWhilePlayingGoesOnFromTheMeasureInTheNewOrder)
{
    load(tiedRepeat);
    playback->playMusic(preset);
    engine.advanceTo(lookAhead + 2 * measureFrames + 100); // in measure 3, first time
    playback->setPlayAsWritten(false);
    engine.runOut();
    std::vector<int> indexes;
    for (const MeasureSignal &m : measures) {
        indexes.push_back(m.index);
    }
    EXPECT_EQ(indexes, (std::vector<int>{0, 1, 2, 3})); // no jump back any more
    EXPECT_EQ(measures[3].start, measures[2].start + measureFrames);
}

TEST_F(Chain, MovesGoThroughTheOrderAndANumberGoesToItsFirstPass)
{
    load(tiedRepeat);
    std::vector<int> moved;
    QObject::connect(playback.get(), &Playback::moveToMeasure, [&](int i) { moved.push_back(i); });
    const auto at = [&] { return std::pair{playback->currentMeasure(), playback->currentPass()}; };

    EXPECT_EQ(at(), (std::pair{0, 1}));
    playback->stepForward();
    playback->stepForward();
    playback->stepForward(); // over the jump: measure 2 again
    EXPECT_EQ(at(), (std::pair{1, 2}));
    EXPECT_EQ(playback->currentStep(), 3);
    playback->stepBackward();
    EXPECT_EQ(at(), (std::pair{2, 1}));
    playback->movePositionsToMeasure(1); // a measure number: its first pass
    EXPECT_EQ(at(), (std::pair{1, 1}));
    playback->moveToEnd();
    EXPECT_EQ(at(), (std::pair{3, 1}));
    playback->stepForward(); // nothing after the last step
    EXPECT_EQ(at(), (std::pair{3, 1}));
    playback->moveToStart();
    EXPECT_EQ(at(), (std::pair{0, 1}));
    EXPECT_EQ(moved, (std::vector<int>{1, 2, 1, 2, 1, 3, 0}));

    // Play from the second pass: the chain goes on from that step.
    playback->moveToStep(3);
    playback->playMusic(preset);
    engine.runOut();
    std::vector<int> indexes;
    for (const MeasureSignal &m : measures) {
        indexes.push_back(m.index);
    }
    EXPECT_EQ(indexes, (std::vector<int>{1, 2, 3}));
}

TEST_F(Chain, PauseBeforeTheJumpGoesOnWithTheSecondPass)
{
    load(tiedRepeat);
    playback->playMusic(preset);
    engine.advanceTo(lookAhead + 2 * measureFrames + 100); // in measure 3, first time
    playback->pauseMusic();
    EXPECT_EQ(playback->currentMeasure(), 1); // where the music goes on: the repeat's start
    EXPECT_EQ(playback->currentPass(), 2);
    playback->playMusic(preset);
    engine.runOut();
    std::vector<int> indexes;
    for (const MeasureSignal &m : measures) {
        indexes.push_back(m.index);
    }
    EXPECT_EQ(indexes, (std::vector<int>{0, 1, 2, 1, 2, 3}));
    // The paused measure finished and the next step followed on its frame.
    EXPECT_EQ(measures[3].start, lookAhead + 3 * measureFrames);
}

TEST_F(Chain, SkipSearchesThroughTheOrder)
{
    load(playedScore({{"Soprano", {quarters({"C4", "D4", "E4", "F4"}), forwardRepeat + playedRest(4),
                                         quarters({"G4"}) + playedRest(3) + backwardRepeat, playedRest(4), playedRest(4)}}}));
    // 1 2 3 2 3 4 5: from the second time of measure 3 the next measure with notes is none: the last step.
    playback->moveToStep(1);
    playback->skipMeasures();
    EXPECT_EQ(playback->currentStep(), 2);
    playback->skipMeasures();
    EXPECT_EQ(playback->currentStep(), 4); // measure 3 again, second time
    EXPECT_EQ(playback->currentPass(), 2);
    playback->skipMeasures();
    EXPECT_EQ(playback->currentStep(), 6);
}

// The shared chorales that repeat their first lines: the chain plays them twice.
TEST_F(Chain, SharedChoralesRepeatTheirFirstLines)
{
    int repeating = 0;
    for (const QString &file : testsupport::sharedScores()) {
        if (!file.contains("bach-")) {
            continue;
        }
        SCOPED_TRACE(file.toStdString());
        score = std::make_unique<Score>();
        ASSERT_EQ(loadScoreNow(*score, file), QString());
        if (!score->playOrder.hasRepeats()) {
            continue;
        }
        ++repeating;
        for (auto &p : score->parts) {
            p->soundIconColumn.flags = {true, true, true};
        }
        playback = std::make_unique<Playback>(*score, player);
        std::vector<int> indexes;
        QObject::connect(playback.get(), &Playback::measureStarted,
                         [&](int i, int, int, qint64, qint64) { indexes.push_back(i); });
        playback->playMusic(preset);
        engine.runOut();
        std::vector<int> want;
        for (const PlayStep &s : score->playOrder.steps) {
            want.push_back(s.measure);
        }
        EXPECT_EQ(indexes, want);
        // The first section, up to the backward repeat, twice over from the start.
        const auto again = std::find(indexes.begin() + 1, indexes.end(), 0);
        ASSERT_NE(again, indexes.end());
        const std::vector<int> first(indexes.begin(), again);
        EXPECT_TRUE(std::equal(first.begin(), first.end(), again)) << "the section is not played twice";
        EXPECT_FALSE(playback->isPlaying());
    }
    if (testsupport::sharedScores().isEmpty()) {
        GTEST_SKIP() << "the shared scores are not there";
    }
    EXPECT_GE(repeating, 5);
}

// ---------------------------------------------------------------------------
// The real engine, rendering offline: the onsets as heard.

namespace {

std::vector<AudioFrame> onsets(const std::vector<float> &stereo)
{
    std::vector<AudioFrame> out;
    for (std::size_t f = 0; f < stereo.size() / 2; ++f) {
        if (std::fabs(stereo[2 * f]) > 0.05f) {
            out.push_back(AudioFrame(f));
        }
    }
    return out;
}

} // namespace

class Rendered : public ::testing::Test {
protected:
    void SetUp() override
    {
        app();
        writeClickSet(dir.path());
        waitFor(player.initSoundPlayer(dir.path() + "/"));
    }
    // Renders until playback has ended and every voice is silent; calls `at` with each rendered frame range.
    void renderAll(Playback &p, const std::function<void(AudioFrame)> &each = {})
    {
        for (int guard = 0; guard < 100000 && (p.isPlaying() || engine.activeVoices() > 0); ++guard) {
            engine.renderOffline(engine.currentFrame() + 512, [&](const float *s, int n) {
                out.insert(out.end(), s, s + 2 * n);
            });
            if (each) {
                each(engine.currentFrame());
            }
        }
    }
    QTemporaryDir dir;
    SdlAudioEngine engine{SdlAudioEngine::Output::offline};
    SoundPlayer player{engine};
    std::vector<float> out;
    const Preset preset = fullPreset();
};

TEST_F(Rendered, EveryOnsetLandsOnItsExactFrame)
{
    auto score = readPlayed(fourMeasures);
    Playback p(*score, player);
    p.playMusic(preset);
    renderAll(p);
    std::vector<AudioFrame> want;
    for (int k = 0; k < 16; ++k) {
        want.push_back(lookAhead + k * quarterFrames);
    }
    EXPECT_EQ(onsets(out), want);
}

TEST_F(Rendered, ARepeatIsHeardOnTheExactFrames)
{
    auto score = readPlayed(playedScore(
        {{"Soprano", {quarters({"C4", "D4", "E4", "F4"}), quarters({"G4", "A4", "B4", "C5"}) + backwardRepeat,
                      quarters({"C4"}) + playedRest(3)}}}));
    Playback p(*score, player);
    p.playMusic(preset);
    renderAll(p);
    // 1 2 1 2 3: sixteen quarters without a gap at the jump, then the last C4.
    std::vector<AudioFrame> want;
    for (int k = 0; k < 17; ++k) {
        want.push_back(lookAhead + k * quarterFrames);
    }
    EXPECT_EQ(onsets(out), want);
}

TEST_F(Rendered, OnsetsStayExactAtOtherSpeedsAndTempos)
{
    struct Case {
        int perMinute;
        double speed;
    };
    // Times are whole milliseconds from the measure start (a quarter of 600, 1200 or 333.3 ms here);
    // measures follow each other by their whole-millisecond lengths.
    for (const Case c : {Case{100, 100}, Case{100, 50}, Case{90, 200}}) {
        out.clear();
        auto score = readPlayed(playedScore({{"Soprano", {quarters({"C4", "D4", "E4", "F4"}),
                                                              quarters({"G4", "A4", "B4", "C5"})}}},
                                                c.perMinute));
        Playback p(*score, player);
        p.setSpeedPercent(c.speed);
        p.playMusic(preset);
        renderAll(p);
        const double quarterMs = 60000.0 / c.perMinute * 100.0 / c.speed;
        const auto frames = [](double ms) { return AudioFrame(std::llround(std::round(ms) * 44.1)); };
        std::vector<AudioFrame> want;
        for (int m = 0; m < 2; ++m) {
            for (int k = 0; k < 4; ++k) {
                want.push_back(lookAhead + m * frames(4 * quarterMs) + frames(k * quarterMs));
            }
        }
        EXPECT_EQ(onsets(out), want) << c.perMinute << " " << c.speed;
    }
}

TEST_F(Rendered, PauseLetsTheMeasureSoundToItsEndThenSilence)
{
    auto score = readPlayed(fourMeasures);
    Playback p(*score, player);
    p.playMusic(preset);
    bool paused = false;
    renderAll(p, [&](AudioFrame now) {
        if (!paused && now >= lookAhead + measureFrames + quarterFrames) { // in the second beat of measure 2
            p.pauseMusic();
            paused = true;
        }
    });
    const std::vector<AudioFrame> got = onsets(out);
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(got.back(), lookAhead + 7 * quarterFrames);
    EXPECT_EQ(p.currentMeasure(), 2);
}

// The whole chain in real time on the device clock (SDL's dummy driver under
// CTest): it runs to the end, and every note keeps its place in its measure.
// How early each step runs is a matter of load; the disk-driver benchmark measures it.
TEST(RealTime, TheChainRunsOnTheDeviceClock)
{
    app();
    QTemporaryDir dir;
    writeClickSet(dir.path());
    SdlAudioEngine engine(SdlAudioEngine::Output::device, 512);
    SoundPlayer player(engine);
    waitFor(player.initSoundPlayer(dir.path() + "/"));
    ASSERT_TRUE(engine.isInitialised());
    engine.setRecordVoices(true);

    auto score = readPlayed(fourMeasures);
    Playback p(*score, player);
    p.setSpeedPercent(400); // quarters of 125 ms: two seconds for the score
    std::vector<AudioFrame> starts;
    QObject::connect(&p, &Playback::measureStarted, [&](int, int, int, qint64 start, qint64) { starts.push_back(start); });
    QEventLoop loop;
    QObject::connect(&p, &Playback::ended, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    const AudioFrame pressed = engine.currentFrame();
    p.playMusic(fullPreset());
    loop.exec();

    EXPECT_FALSE(p.isPlaying());
    EXPECT_EQ(p.currentMeasure(), 4);
    ASSERT_EQ(starts.size(), 4u);
    EXPECT_GT(starts[0], pressed);
    for (std::size_t k = 1; k < starts.size(); ++k) {
        EXPECT_GE(starts[k] - starts[k - 1], measureFrames / 4) << k; // never sooner than the measure's length
    }
    const std::vector<VoiceRecord> &voices = engine.voiceRecords();
    ASSERT_EQ(voices.size(), 16u);
    for (std::size_t k = 0; k < voices.size(); ++k) {
        // Whole milliseconds from the measure's start: 125 ms is 5512.5 frames, placed on 5513.
        EXPECT_EQ(voices[k].startFrame, starts[k / 4] + std::llround(double(k % 4) * 125 * 44.1)) << k;
        EXPECT_EQ(voices[k].stopFrame, voices[k].startFrame + 5513) << k;
    }
}

TEST_F(Chain, ALoopPlaysItsMeasuresOverAndOverOnTheFramesOfTheSchedule)
{
    load(fourMeasures);
    engine.frame = 1000;
    // The loop over measures 2 and 3; play starts before it and runs into it.
    playback->setLoop(1, 2);
    ASSERT_TRUE(playback->hasLoop());
    EXPECT_EQ(playback->nextStep(2), 1);
    EXPECT_EQ(playback->nextStep(0), 1);
    playback->playMusic(preset);
    const AudioFrame f0 = 1000 + lookAhead;
    // Three rounds: measure 1, then 2 3 2 3 2 3; pause while the last one sounds.
    engine.advanceTo(f0 + 6 * measureFrames + quarterFrames);
    EXPECT_TRUE(playback->isPlaying());
    playback->pauseMusic();
    engine.runOut();

    std::vector<int> indices;
    for (const MeasureSignal &m : measures) {
        indices.push_back(m.index);
    }
    EXPECT_EQ(indices, (std::vector<int>{0, 1, 2, 1, 2, 1, 2}));
    for (std::size_t k = 0; k < measures.size(); ++k) {
        // No gap and no drift at the turns: each measure starts where the one before ends.
        EXPECT_EQ(measures[k].start, f0 + AudioFrame(k) * measureFrames) << k;
    }
    const QStringList pitches = {"C4", "D4", "E4", "F4", "G4", "A4", "B4", "C5"};
    ASSERT_EQ(engine.voices.size(), 28u);
    for (std::size_t k = 0; k < engine.voices.size(); ++k) {
        SCOPED_TRACE(k);
        const int measure = indices[k / 4];
        EXPECT_EQ(engine.voices[k].sample, "piano/" + pitches[(measure % 2) * 4 + int(k % 4)]);
        EXPECT_EQ(engine.voices[k].start, f0 + AudioFrame(k) * quarterFrames);
        EXPECT_EQ(engine.voices[k].stop, engine.voices[k].start + quarterFrames);
    }
    // Paused in the loop: play goes on at the loop's start.
    EXPECT_EQ(playback->currentMeasure(), 1);

    // Cleared, the chain plays on past the old end.
    playback->clearLoop();
    EXPECT_FALSE(playback->hasLoop());
    EXPECT_EQ(playback->nextStep(2), 3);
    // A range outside the order is no loop.
    playback->setLoop(2, 9);
    EXPECT_FALSE(playback->hasLoop());
}

TEST_F(Chain, ALoopSetWhilePlayingTakesTheTurnAtItsEnd)
{
    load(fourMeasures);
    playback->playMusic(preset);
    // While measure 1 sounds (measure 2 already prepared), the loop over measure 1 alone is set.
    engine.advanceTo(lookAhead + quarterFrames);
    playback->setLoop(0, 0);
    engine.advanceTo(lookAhead + 3 * measureFrames + quarterFrames);
    playback->pauseMusic();
    engine.runOut();
    ASSERT_EQ(measures.size(), 4u);
    for (std::size_t k = 0; k < measures.size(); ++k) {
        EXPECT_EQ(measures[k].index, 0) << k;
        EXPECT_EQ(measures[k].start, lookAhead + AudioFrame(k) * measureFrames) << k;
    }
}

TEST_F(Chain, TheCountInClicksOneMeasureOfBeatsThenTheMusicComesInOnTheNextBeat)
{
    struct Case {
        double speed;
        int perMinute;
        AudioFrame beat;
    };
    for (const Case c : {Case{100, 120, 22050}, {50, 120, 44100}, {100, 90, 29400}}) {
        SCOPED_TRACE(c.perMinute);
        engine.voices.clear();
        measures.clear();
        load(playedScore({{"Soprano", {quarters({"C4", "D4", "E4", "F4"})}}}, c.perMinute));
        playback->setSpeedPercent(c.speed);
        playback->setCountIn(true);
        engine.frame = 1000;
        playback->playMusic(preset);
        engine.runOut(engine.frame + 44100 * 60);

        const AudioFrame f0 = 1000 + lookAhead;
        ASSERT_EQ(engine.voices.size(), 8u);
        const QStringList want = {"click/strong", "click/weak", "click/weak", "click/weak",
                                  "piano/C4",     "piano/D4",   "piano/E4",   "piano/F4"};
        const double beatMs = 60000.0 / c.perMinute * 100 / c.speed;
        for (std::size_t k = 0; k < 8; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(engine.voices[k].sample, want[int(k)]);
            if (k <= 4) {
                // Clicks on the beats, and the first note one beat after the last click.
                EXPECT_EQ(engine.voices[k].start, f0 + AudioFrame(k) * c.beat);
            } else {
                // The notes after it on their delays in the measure, whole milliseconds as always.
                EXPECT_EQ(engine.voices[k].start, f0 + 4 * c.beat + engine.framesFor(std::round((k - 4) * beatMs)));
            }
        }
        EXPECT_EQ(playback->countInFrames(),
                  (std::vector<AudioFrame>{f0, f0 + c.beat, f0 + 2 * c.beat, f0 + 3 * c.beat}));
        ASSERT_EQ(measures.size(), 1u);
        EXPECT_EQ(measures[0].start, f0 + 4 * c.beat);
    }
}

// The metronome clicks every beat of every measure while the music plays, the
// first beat strong, on the same frames as the notes of the beats.
TEST_F(Chain, TheMetronomeClicksEveryBeatWithTheMusic)
{
    load(playedScore({{"Soprano", {quarters({"C4", "D4", "E4", "F4"}), quarters({"G4", "A4", "B4", "C5"})}}}, 120));
    playback->setMetronome(true);
    engine.frame = 1000;
    playback->playMusic(preset);
    engine.runOut(engine.frame + 44100 * 60);

    const AudioFrame f0 = 1000 + lookAhead;
    std::vector<AudioFrame> clicks, notes;
    QStringList kinds;
    for (const auto &v : engine.voices) {
        if (v.sample.startsWith("click/")) {
            clicks.push_back(v.start);
            kinds << v.sample;
        } else {
            notes.push_back(v.start);
        }
    }
    ASSERT_EQ(clicks.size(), 8u);
    EXPECT_EQ(clicks, notes); // one click under each quarter
    EXPECT_EQ(clicks.front(), f0);
    EXPECT_EQ(kinds, (QStringList{"click/strong", "click/weak", "click/weak", "click/weak", "click/strong",
                                  "click/weak", "click/weak", "click/weak"}));
    EXPECT_EQ(playback->metronomeFrames(), clicks);
}

TEST_F(Rendered, ThreeRoundsOfALoopAreHeardOnTheExactFrames)
{
    auto score = readPlayed(fourMeasures);
    Playback p(*score, player);
    p.setLoop(1, 2);
    p.playMusic(preset);
    bool paused = false;
    // Paused while the seventh measure (the third round's second) sounds.
    renderAll(p, [&](AudioFrame now) {
        if (!paused && now > lookAhead + 6 * measureFrames + quarterFrames) {
            p.pauseMusic();
            paused = true;
        }
    });
    std::vector<AudioFrame> want;
    for (int k = 0; k < 28; ++k) {
        want.push_back(lookAhead + k * quarterFrames);
    }
    EXPECT_EQ(onsets(out), want);
}

TEST_F(Rendered, TheCountInClicksComeFromTheBundleOnTheBeats)
{
    auto score = readPlayed(fourMeasures);
    Playback p(*score, player);
    engine.setRecordVoices(true);
    p.setCountIn(true);
    p.playMusic(preset);
    renderAll(p);
    const std::vector<VoiceRecord> &records = engine.voiceRecords();
    ASSERT_EQ(records.size(), 20u);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(records[k].sample, k == 0 ? "click/strong" : "click/weak") << k;
        EXPECT_EQ(records[k].startFrame, lookAhead + AudioFrame(k) * quarterFrames) << k;
        EXPECT_GT(records[k].sampleFrames, 0) << k;
    }
    // The first note one beat after the last click.
    EXPECT_TRUE(records[4].sample.endsWith("/C4")) << records[4].sample.toStdString(); // the fixture's folder
    EXPECT_EQ(records[4].startFrame, lookAhead + 4 * quarterFrames);
}
