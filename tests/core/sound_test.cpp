// The sample set: names, keys of the speed variants, the cache and its loading
// in the background, and a second start of the engine (the piano page).
#include "core/audio/engine/audio_engine.h"
#include "core/files/future_wait.h"
#include "core/base/logging.h"
#include "core/model/music_model.h"
#include "core/audio/engine/sound.h"
#include "sound_recording_engine.h"
#include "core/audio/engine/soundplayer.h"
#include "test_support.h"
#include "core/audio/engine/wav.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Lets googletest print a QString as its text in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << s.toStdString(); }
QT_END_NAMESPACE

namespace {

QCoreApplication &app() { return testsupport::coreApp(); }

// Fails the calling test when the future has not finished within 20 seconds of event-loop turns;
// as an ASSERT in a void helper it returns only from the helper.
void waitFor(const QFuture<void> &f) { ASSERT_TRUE(waitOnEventLoop(f, 20000)); }

// Keys in the cache whose sample belongs to this engine and its present start.
QStringList keysLoadedBy(AudioEngine &engine)
{
    QStringList out;
    // A key counts only when getSound finds its sample and this engine's play accepts it at volume
    // 0; any exception drops the key, so samples the engine refuses, as after a restart, are left
    // out.
    for (const QString &k : soundCacheKeys()) {
        try {
            const AudioSample s = getSound(k);
            engine.play(s, 0.0);
            out << k;
        } catch (const std::exception &) {
        }
    }
    return out;
}

// A folder with a short real WAV for every identity (or all but `missing`).
void writeSampleSet(const QString &folder, const QString &missing = {})
{
    QDir().mkpath(folder);
    // Four mono frames at 44100 Hz make a readable WAV; the cache test later checks that C2 holds
    // exactly these 4 frames.
    const float tick[] = {0.5f, -0.5f, 0.25f, 0.0f};
    for (const QString &id : sampleIdentities()) {
        // Skipping one identity makes the loading fail at that name.
        if (id != missing) {
            writeWavFile(folder + "/" + id + ".wav", tick, 4, 1, 44100);
        }
    }
}

} // namespace

TEST(SampleSet, SeventyTwoNamesInLoadingOrder)
{
    const QStringList &ids = sampleIdentities();
    // Six octaves of seven naturals and five sharps give 72 = 6 * 12.
    ASSERT_EQ(ids.size(), 72);
    // Octave 3 comes first, naturals before sharps; octave 4 starts at index 12 and octave 2
    // closes the list at 60 to 71.
    EXPECT_EQ(ids.mid(0, 12), QStringList({"C3", "D3", "E3", "F3", "G3", "A3", "B3", "C3sharp", "D3sharp", "F3sharp",
                                           "G3sharp", "A3sharp"}));
    EXPECT_EQ(ids[12], "C4");
    EXPECT_EQ(ids[60], "C2");
    EXPECT_EQ(ids.last(), "A2sharp");
    EXPECT_TRUE(ids.contains("A7sharp"));
    EXPECT_TRUE(ids.contains("B7"));
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), 72);
    for (const QString &id : ids) {
        // E and B have no sharp sample, which leaves five sharps per octave.
        EXPECT_FALSE(id.startsWith("E") && id.endsWith("sharp")) << id.toStdString();
        EXPECT_FALSE(id.startsWith("B") && id.endsWith("sharp")) << id.toStdString();
    }
}

TEST(SampleSet, SpeedVariantKeysMoveTheOctave)
{
    struct Case {
        const char *step;
        const char *octave;
        int alter;
        const char *normal, *half, *dbl;
    };
    // The half-speed key is an octave up and the double-speed key an octave down, even where that
    // sample is outside the set (C8, E1); a flat is spelled as the sharp below, so D-flat 4 reads
    // C4sharp.
    const Case cases[] = {
        {"C", "4", 0, "piano/C4", "piano/C5", "piano/C3"},
        {"F", "4", 1, "piano/F4sharp", "piano/F5sharp", "piano/F3sharp"},
        {"B", "6", 0, "piano/B6", "piano/B7", "piano/B5"},
        {"C", "7", 0, "piano/C7", "piano/C8", "piano/C6"},
        {"E", "2", 0, "piano/E2", "piano/E3", "piano/E1"},
        {"D", "4", -1, "piano/C4sharp", "piano/C5sharp", "piano/C3sharp"},
    };
    for (const Case &c : cases) {
        Note n;
        n.pitch = Pitch{c.step, c.octave, c.alter};
        const Sound s = Sound::of(n, 0.5);
        EXPECT_EQ(s.soundFilePath(), c.normal);
        EXPECT_EQ(s.halfSpeedSoundFilePath(), c.half);
        EXPECT_EQ(s.doubleSpeedSoundFilePath(), c.dbl);
        EXPECT_EQ(s.octave, c.octave);
        EXPECT_EQ(s.note, &n);
    }
    Note rest;
    // A note without a pitch cannot make a Sound.
    EXPECT_THROW(Sound::of(rest, 0.5), std::runtime_error);
    // A key with no octave to shift gives an empty string.
    EXPECT_EQ(shiftSampleKeyOctave("piano/X", 1), "");
}

TEST(SampleCache, LoadsInTheBackgroundOneSampleATurn)
{
    app();
    QTemporaryDir dir;
    writeSampleSet(dir.path());
    SdlAudioEngine engine(SdlAudioEngine::Output::offline);
    engine.initialise();
    // preloadSounds returns at once with an unfinished future; the loading proceeds on later
    // event-loop turns.
    const QFuture<void> loading = preloadSounds(engine, dir.path() + "/");
    // Nothing is loaded before the event loop runs: the caller is not held up.
    EXPECT_FALSE(loading.isFinished());
    EXPECT_TRUE(keysLoadedBy(engine).isEmpty());
    QCoreApplication::processEvents();
    // One turn loads at least one sample and not all 72.
    const int afterOneTurn = int(keysLoadedBy(engine).size());
    EXPECT_GE(afterOneTurn, 1);
    EXPECT_LT(afterOneTurn, 72);
    waitFor(loading);

    QStringList want;
    for (const QString &id : sampleIdentities()) {
        want << "piano/" + id;
    }
    // keysLoadedBy keeps the order of soundCacheKeys, which comes back sorted, hence sorting the
    // expectation.
    want.sort();
    EXPECT_EQ(keysLoadedBy(engine), want);
    EXPECT_EQ(getSound("piano/C2").data->frames, 4);
    // Keys outside the set throw, though Sound builds them as speed-variant keys.
    EXPECT_THROW(getSound("piano/C8"), std::runtime_error);
    EXPECT_THROW(getSound("piano/E1"), std::runtime_error);
}

TEST(SampleCache, TheFirstFailureEndsTheLoadingAndIsLogged)
{
    app();
    QTemporaryDir dir;
    // Loading runs octave 3, then 4, then 5 starting with C5, so without C5 it stops after 12 + 12
    // = 24 samples.
    writeSampleSet(dir.path(), "C5"); // the first sample of the third octave loaded
    SdlAudioEngine engine(SdlAudioEngine::Output::offline);
    engine.initialise();
    testsupport::LogCapture log;
    waitFor(preloadSounds(engine, dir.path() + "/"));
    EXPECT_TRUE(log.contains("preloadSounds : "));
    const QStringList loaded = keysLoadedBy(engine);
    EXPECT_EQ(loaded.size(), 24); // octaves 3 and 4
    EXPECT_TRUE(loaded.contains("piano/B4"));
    EXPECT_FALSE(loaded.contains("piano/D5"));

    // A damaged file fails the same way.
    QFile bad(dir.filePath("C5.wav"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("RIFF....WAVEjunk");
    bad.close();
    testsupport::LogCapture log2;
    waitFor(preloadSounds(engine, dir.path() + "/"));
    EXPECT_TRUE(log2.contains("preloadSounds : "));
    EXPECT_EQ(keysLoadedBy(engine).size(), 24);
}

TEST(SampleCache, ANewerLoadingReplacesOneStillRunning)
{
    app();
    RecordingEngine engine;
    engine.initialise();
    const QFuture<void> first = preloadSounds(engine, "first/");
    QCoreApplication::processEvents();
    // The first loading gets one turn before the second starts; the second takes over, so the
    // first future still finishes but with fewer than five samples loaded, while the second loads
    // all 72.
    const QFuture<void> second = preloadSounds(engine, "second/");
    waitFor(second);
    waitFor(first);
    EXPECT_LT(engine.loaded.filter("first/").size(), 5);
    EXPECT_EQ(engine.loaded.filter("second/").size(), 72);
}

TEST(SampleCache, ASecondStartReloadsEverySampleAndTheScoreStillPlays)
{
    app();
    QTemporaryDir dir;
    writeSampleSet(dir.path());
    SdlAudioEngine engine(SdlAudioEngine::Output::offline);
    SoundPlayer home(engine);
    waitFor(home.initSoundPlayer(dir.path() + "/"));
    ASSERT_EQ(keysLoadedBy(engine).size(), 72);

    // The piano page makes its own player on the same engine: a restart.
    SoundPlayer piano(engine);
    // A second player's initSoundPlayer starts the shared engine again, which drops the samples
    // loaded before.
    const QFuture<void> reloading = piano.initSoundPlayer(dir.path() + "/");
    {
        testsupport::LogCapture log;
        // Until reloading ends, the first player's cached sample is refused and the failure is
        // logged, not thrown.
        home.playSingleSound("C4"); // released, not yet reloaded
        EXPECT_TRUE(log.contains("playSingleSound - AudioPlayer2 - Feil under avspilling av C4: "));
    }
    waitFor(reloading);
    EXPECT_EQ(keysLoadedBy(engine).size(), 72);
    testsupport::LogCapture log;
    // After the reload the first player plays again through the shared cache with nothing logged.
    home.playSingleSound("C4");
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join("\n").toStdString();
}

TEST(SampleCache, AnEngineThatFailsToStartLoadsNothing)
{
    app();
    RecordingEngine engine;
    engine.failInitialise = true;
    SoundPlayer player(engine);
    // With the engine failing to start, the future comes back finished and no turn of the event
    // loop loads anything.
    const QFuture<void> f = player.initSoundPlayer("x/");
    EXPECT_TRUE(f.isFinished());
    QCoreApplication::processEvents();
    EXPECT_TRUE(engine.loaded.isEmpty());
}

// The samples in the program's own bundle: all 72, all readable, all of a usable length.
TEST(SampleCache, TheBundledSamplesAreComplete)
{
    app();
    // A build whose bundle lacks the samples is broken, not a reason to skip.
    ASSERT_TRUE(QFile::exists(":/assets/sound/piano/C4.wav")) << "the piano samples are missing from the bundle";
    SdlAudioEngine engine(SdlAudioEngine::Output::offline);
    SoundPlayer player(engine);
    testsupport::LogCapture log;
    // With no folder given the player loads the bundle's piano samples; a failed load would log a
    // preloadSounds line.
    waitFor(player.initSoundPlayer());
    EXPECT_FALSE(log.contains("preloadSounds"));
    EXPECT_EQ(keysLoadedBy(engine).size(), 72);
    for (const QString &id : sampleIdentities()) {
        const AudioSample s = getSound("piano/" + id);
        // 44100 frames is one second at the engine's rate.
        EXPECT_GE(s.data->frames, 44100) << id.toStdString(); // long enough for a held note
        // The sample's name matches its cache key.
        EXPECT_EQ(s.name(), "piano/" + id);
    }
}
