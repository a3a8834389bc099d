// SoundPlayer through a recording engine: which samples, speeds, volumes and
// frames each path asks for, at the boundaries between the paths.
#include "core/audio/playback/chords.h"
#include "core/base/logging.h"
#include "core/model/music_model.h"
#include "core/audio/engine/sound.h"
#include "sound_recording_engine.h"
#include "core/audio/engine/soundplayer.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

// Lets googletest print a QString as its text when an assertion on one fails; it sits in Qt's
// namespace so argument-dependent lookup finds it.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << s.toStdString(); }
QT_END_NAMESPACE

namespace {

// Every test shares the one core application from the test support, which the event-loop turning
// in SetUp needs.
QCoreApplication &app() { return testsupport::coreApp(); }

class Player : public ::testing::Test {
protected:
    void SetUp() override
    {
        app();
        // Sample loading finishes through the event loop, so the loop below turns it for up to ten
        // seconds before the tests rely on the samples.
        const QFuture<void> f = player.initSoundPlayer("piano/");
        QElapsedTimer t;
        t.start();
        while (!f.isFinished() && t.elapsed() < 10000) {
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(f.isFinished());
        // Clears whatever setup left in the recording, so each test's checks see only the voices
        // its own calls made.
        engine.voices.clear();
    }

    // Notes live behind unique_ptr so the references handed out, and the note pointers each Sound
    // keeps, stay valid as the vector grows.
    Note &makeNote(const char *step, const char *octave, int alter = 0)
    {
        notes.push_back(std::make_unique<Note>());
        notes.back()->pitch = Pitch{step, octave, alter};
        return *notes.back();
    }

    // Builds a chord lasting ms milliseconds with one Sound for each note and volume pair.
    Chord chordOf(int ms, std::initializer_list<std::pair<Note *, double>> sounds)
    {
        Chord c;
        c.millisecondsDuration = ms;
        for (const auto &[n, v] : sounds) {
            c.sounds.push_back(Sound::of(*n, v));
        }
        return c;
    }

    RecordingEngine engine;
    SoundPlayer player{engine};
    std::vector<std::unique_ptr<Note>> notes;
};

using V = RecordingEngine::Voice;

// Compares every field but the handle, which the expected voices leave at 0; volume allows
// rounding because expectations such as 0.5 * 0.9 are computed.
bool same(const V &a, const V &b)
{
    return a.sample == b.sample && std::abs(a.volume - b.volume) < 1e-12 && a.start == b.start && a.speed == b.speed &&
           a.stop == b.stop;
}

// Renders the recorded voices for failure messages.
std::string describe(const std::vector<V> &vs)
{
    std::string out;
    for (const V &v : vs) {
        out += "{" + v.sample.toStdString() + " vol " + std::to_string(v.volume) + " at " + std::to_string(v.start) +
               " speed " + std::to_string(v.speed) + " stop " + std::to_string(v.stop) + "} ";
    }
    return out;
}

} // namespace

TEST_F(Player, ThePathFollowsTheChordLength)
{
    Note &c4 = makeNote("C", "4");
    const AudioFrame at = 10000;
    auto f = [](int ms) { return AudioFrame(std::llround(ms * 44.1)); };
    struct Case {
        int ms;
        std::vector<V> want;
        bool doubleLog;
    };
    // The lengths probe the switch points: below 100 ms the sample an octave lower plays at double
    // speed and 0.9 of the volume, with a log line; from 100 to 1999 ms only the normal sample;
    // from 2000 ms the normal sample plus the octave-higher one at half speed. Every voice stops
    // at the chord's end, so 99 ms gives 99 * 44.1 = 4365.9, rounded to 4366 frames after at.
    const std::vector<Case> cases = {
        {99, {{0, "piano/C3", 0.5 * 0.9, at, 2.0, at + f(99)}}, true},
        {100, {{0, "piano/C4", 0.5, at, 1.0, at + f(100)}}, false},
        {1999, {{0, "piano/C4", 0.5, at, 1.0, at + f(1999)}}, false},
        {2000, {{0, "piano/C4", 0.5, at, 1.0, at + f(2000)}, {0, "piano/C5", 0.5, at, 0.5, at + f(2000)}}, false},
        {1, {{0, "piano/C3", 0.5 * 0.9, at, 2.0, at + f(1)}}, true},
        {60000, {{0, "piano/C4", 0.5, at, 1.0, at + f(60000)}, {0, "piano/C5", 0.5, at, 0.5, at + f(60000)}}, false},
    };
    for (const Case &c : cases) {
        engine.voices.clear();
        testsupport::LogCapture log;
        player.choosePlayer(chordOf(c.ms, {{&c4, 0.5}}), at);
        ASSERT_EQ(engine.voices.size(), c.want.size()) << c.ms << ": " << describe(engine.voices);
        for (std::size_t i = 0; i < c.want.size(); ++i) {
            EXPECT_TRUE(same(engine.voices[i], c.want[i])) << c.ms << ": " << describe(engine.voices);
        }
        // Only the double-speed path logs, and its line names the chord's length.
        EXPECT_EQ(log.contains(QString("choosePlayer DoubleSpeed Chord %1 ").arg(c.ms)), c.doubleLog) << c.ms;
    }
}

TEST_F(Player, TheEndsOfTheSampleSetFallBackToTheNormalSample)
{
    const AudioFrame at = 500;
    struct Case {
        const char *step, *octave;
        int ms;
        QStringList samples;
        QList<double> speeds;
    };
    // Near the ends of the set a speed copy whose octave is absent is skipped: C7 has no C8, so
    // the long chord plays C7 alone, and E2 has no E1, so the short one plays E2 at normal speed;
    // B6 and C3 find B7 and C2.
    const Case cases[] = {
        {"C", "7", 2000, {"piano/C7"}, {1.0}},                     // no octave 8 for the slow copy
        {"B", "6", 2000, {"piano/B6", "piano/B7"}, {1.0, 0.5}},    // B7 is there
        {"E", "2", 50, {"piano/E2"}, {1.0}},                       // no octave 1 for the fast copy
        {"C", "3", 50, {"piano/C2"}, {2.0}},                       // C2 is there
    };
    for (const Case &c : cases) {
        engine.voices.clear();
        testsupport::LogCapture log;
        player.choosePlayer(chordOf(c.ms, {{&makeNote(c.step, c.octave), 0.8}}), at);
        QStringList samples;
        QList<double> speeds;
        for (const V &v : engine.voices) {
            samples << v.sample;
            speeds << v.speed;
            // Whichever samples are chosen, each stops at the chord's end, 2000 ms = 88200 frames
            // or 50 ms = 2205 frames after at.
            EXPECT_EQ(v.stop, at + AudioFrame(std::llround(c.ms * 44.1)));
        }
        EXPECT_EQ(samples, c.samples) << c.step << c.octave;
        EXPECT_EQ(speeds, c.speeds) << c.step << c.octave;
        // Falling back to the normal sample logs no missing-sample line.
        EXPECT_FALSE(log.contains(" - no sample")) << log.lines().join("\n").toStdString();
    }
}

TEST_F(Player, AMissingSampleIsLoggedAndTheOthersStillSound)
{
    Note &low = makeNote("C", "1");
    Note &c4 = makeNote("C", "4");
    Note &e4 = makeNote("E", "4");
    testsupport::LogCapture log;
    // C1 is not in the sample set, so both chords holding it lose that note while C4, and E4 with
    // its half-speed E5 from the 3000 ms chord, still sound.
    player.playChordGroup(
        [&] {
            ChordGroup g;
            g.chords[500].push_back(chordOf(500, {{&low, 0.5}, {&c4, 0.5}}));
            g.chords[50].push_back(chordOf(50, {{&low, 0.5}}));
            g.chords[3000].push_back(chordOf(3000, {{&e4, 0.5}}));
            return g;
        }(),
        1000);
    QStringList samples;
    for (const V &v : engine.voices) {
        samples << v.sample;
    }
    EXPECT_EQ(samples, QStringList({"piano/C4", "piano/E4", "piano/E5"}));
    EXPECT_TRUE(log.contains("playSoundFile - piano/C1 - no sample loaded for piano/C1"));
    // Exactly two lines name piano/C1, one for each chord holding it.
    EXPECT_EQ(log.lines().filter("piano/C1").size(), 2);
}

TEST_F(Player, GroupsStartOnTheirDelayFromTheMeasureStart)
{
    MeasureChords mc;
    Note &a = makeNote("A", "4");
    Note &b = makeNote("B", "4");
    Note &c = makeNote("C", "5");
    // Two groups share delay 0 and so one key of chordGroups; the others wait 150 and 1234 ms.
    for (auto [delay, note] : {std::pair{0, &a}, std::pair{0, &b}, std::pair{150, &c}, std::pair{1234, &a}}) {
        ChordGroup g;
        g.millisecondsDelay = delay;
        g.chords[500].push_back(chordOf(500, {{note, 0.3}}));
        mc.chordGroups[delay].push_back(g);
    }
    const AudioFrame start = 44100 * 7;
    player.playChords(mc, start);
    ASSERT_EQ(engine.voices.size(), 4u);
    // Delays become frames at 44.1 per millisecond, 150 ms to 6615 and 1234 ms to 54419 (from
    // 54419.4); each 500 ms chord stops 22050 frames after its start.
    const AudioFrame want[] = {start, start, start + 6615, start + 54419}; // 150 ms, 1234 ms at 44.1 kHz
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(engine.voices[std::size_t(i)].start, want[i]) << i;
        EXPECT_EQ(engine.voices[std::size_t(i)].stop, want[i] + 22050) << i;
    }

    // Without a frame, the measure starts a few milliseconds from now, all groups on one base.
    engine.voices.clear();
    // With no frame given, playChords reads the engine's clock; the base must fall within 441
    // frames, 10 ms, of it, and later groups keep their offsets from that same base.
    engine.frame = 1000;
    player.playChords(mc);
    ASSERT_EQ(engine.voices.size(), 4u);
    const AudioFrame base = engine.voices[0].start;
    EXPECT_GE(base, 1000);
    EXPECT_LE(base, 1000 + 441);
    EXPECT_EQ(engine.voices[3].start, base + 54419);
}

TEST_F(Player, ASingleSoundPlaysAtFullVolumeToItsEnd)
{
    // The argument is a sample identity without the folder, which the player prefixes.
    player.playSingleSound("F4sharp");
    ASSERT_EQ(engine.voices.size(), 1u);
    EXPECT_EQ(engine.voices[0].sample, "piano/F4sharp");
    EXPECT_EQ(engine.voices[0].volume, 1.0);
    EXPECT_EQ(engine.voices[0].start, nowFrame);
    // The voice starts at nowFrame and stop is never called on it, so the recording keeps its -2.
    EXPECT_EQ(engine.voices[0].stop, -2); // never stopped

    testsupport::LogCapture log;
    // An unknown identity is logged with the sample key that failed and adds no voice.
    player.playSingleSound("H9");
    EXPECT_TRUE(log.contains("playSingleSound - AudioPlayer2 - Feil under avspilling av H9: no sample loaded for piano/H9"));
    EXPECT_EQ(engine.voices.size(), 1u);
}
