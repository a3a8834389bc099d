// Practice tracks: the program writes one track per sung part, one of all parts
// and, with --minus, each part left out; decoded again they carry their names
// and tags, and the part a track is made for sounds in front of the others.
#include "musicxml_builder.h"
#include "test_support.h"

#include "core/audio/export/practice_tracks.h"
#include "core/audio/engine/soundplayer.h"
#include "core/files/future_wait.h"
#include "core/dictionary/dictionary.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace musicxml;

namespace {

struct Outcome {
    int code = -1;
    QString out;
    QString err;
};

Outcome practiceTracksRun(const QStringList &args)
{
    QProcess p;
    p.start(testsupport::programPath(), QStringList{"--practice-tracks"} + args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

QString writeScore(const QTemporaryDir &dir, const QString &xml)
{
    const QString path = dir.filePath("score.xml");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(xml.toUtf8());
    return path;
}

// Each part sings alone in a measure of its own (two seconds at 120 a minute): measure k is part k's.
const QString fourParts = playedScore({
    {"Soprano", {playedNote("C5", 4), playedRest(4), playedRest(4), playedRest(4)}},
    {"Alto", {playedRest(4), playedNote("A4", 4), playedRest(4), playedRest(4)}},
    {"Tenor", {playedRest(4), playedRest(4), playedNote("E4", 4), playedRest(4)}},
    {"Bass", {playedRest(4), playedRest(4), playedRest(4), playedNote("C3", 4)}},
});

constexpr std::int64_t measureFrames = 88200;

// The loudness of measure k of a decoded track (its middle, away from onsets and encoder padding).
double measureRms(const DecodedTrack &t, int k)
{
    const std::int64_t from = k * measureFrames + 8000, to = (k + 1) * measureFrames - 8000;
    double sum = 0;
    std::int64_t n = 0;
    for (std::int64_t f = from; f < to && f < t.frames; ++f, ++n) {
        const double v = t.samples[std::size_t(f * t.channels)];
        sum += v * v;
    }
    return n ? std::sqrt(sum / double(n)) : 0;
}

class PracticeTracks : public ::testing::Test {
protected:
    void SetUp() override { testsupport::coreApp(); }
    testsupport::IsolatedHome home;
    QTemporaryDir dir;
};

} // namespace

TEST_F(PracticeTracks, EachPartLeadsItsTrackInEveryFormat)
{
    const QString score = writeScore(dir, fourParts);
    const QStringList parts = {"Soprano", "Alto", "Tenor", "Bass"};
    for (const QString format : {"mp3", "ogg"}) {
        SCOPED_TRACE(format.toStdString());
        const QString out = dir.filePath("tracks-" + format);
        const Outcome r = practiceTracksRun({score, out, "--format", format, "--minus"});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();

        QStringList want;
        for (const QString &p : parts) {
            want << "Test - " + p + "." + format;
        }
        want << "Test - All voices." + format;
        for (const QString &p : parts) {
            want << "Test - Without " + p + "." + format;
        }
        QStringList got = QDir(out).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        QStringList sortedWant = want;
        sortedWant.sort();
        got.sort();
        EXPECT_EQ(got, sortedWant);
        EXPECT_EQ(r.out.trimmed().split('\n').size(), want.size()) << r.out.toStdString();

        std::vector<DecodedTrack> tracks;
        for (int k = 0; k < parts.size(); ++k) {
            tracks.push_back(readTrack(QDir(out).filePath(want[k])));
        }
        for (int k = 0; k < parts.size(); ++k) {
            SCOPED_TRACE(parts[k].toStdString());
            const DecodedTrack &t = tracks[std::size_t(k)];
            EXPECT_EQ(t.title, parts[k]);
            EXPECT_EQ(t.album, "Test");
            EXPECT_EQ(t.sampleRate, 44100);
            // The part's measure in its own track against the same measure in another part's
            // track, where it sounds at 30 %: about 10 dB louder.
            const double own = measureRms(t, k);
            for (int other = 0; other < parts.size(); ++other) {
                if (other != k) {
                    const double behind = measureRms(tracks[std::size_t(other)], k);
                    EXPECT_GT(behind, 0.001) << "still heard in the " << parts[other].toStdString() << " track";
                    EXPECT_NEAR(own / behind, 1 / 0.3, 0.3) << "in the " << parts[other].toStdString() << " track";
                }
            }
            // Without the part: its measure is silent, the others sound.
            const DecodedTrack minus = readTrack(QDir(out).filePath(want[parts.size() + 1 + k]));
            EXPECT_EQ(minus.title, "Without " + parts[k]);
            EXPECT_LT(measureRms(minus, k), 0.001);
            EXPECT_GT(measureRms(minus, (k + 1) % 4), 0.01);
        }
        // All parts: every part at the same level as in its own track.
        const DecodedTrack all = readTrack(QDir(out).filePath(want[parts.size()]));
        EXPECT_EQ(all.title, "All voices");
        for (int k = 0; k < parts.size(); ++k) {
            const double own = measureRms(tracks[std::size_t(k)], k);
            EXPECT_NEAR(measureRms(all, k), own, 0.05 * own) << k;
        }
    }
}

TEST_F(PracticeTracks, OthersLevelAndBadInputs)
{
    const QString score = writeScore(dir, fourParts);
    // --others 0: the soprano track has only the soprano.
    const QString out = dir.filePath("solo");
    ASSERT_EQ(practiceTracksRun({score, out, "--format", "wav", "--others", "0"}).code, 0);
    const DecodedTrack t = readTrack(QDir(out).filePath("Test - Soprano.wav"));
    EXPECT_GT(measureRms(t, 0), 0.01);
    EXPECT_LT(measureRms(t, 1), 0.0005);
    EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 5);

    struct Case {
        QStringList args;
        int code;
        const char *says;
    };
    QFile blocker(dir.filePath("a file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const Case cases[] = {
        {{score, dir.filePath("x"), "--format", "flac"}, 2, "--format wants mp3, ogg or wav"},
        {{score, dir.filePath("x"), "--others", "120"}, 2, "--others wants a number"},
        {{score, dir.filePath("x"), "--transpose", "7"}, 2, "--transpose wants a whole number from -6 to 6"},
        {{score, dir.filePath("x"), "--transpose", "1.5"}, 2, "--transpose wants a whole number"},
        {{score}, 2, "give the score and the folder"},
        {{dir.filePath("missing.xml"), dir.filePath("x")}, 1, "missing.xml"},
        {{score, dir.filePath("a file")}, 1, "a file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Outcome r = practiceTracksRun(c.args);
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
    }
}

TEST_F(PracticeTracks, ACancelledExportLeavesNoPartialFile)
{
    auto score = readPlayed(fourParts);
    SdlAudioEngine engine(SdlAudioEngine::Output::offline, 4096);
    SoundPlayer player(engine);
    waitOnEventLoop(player.initSoundPlayer());
    PracticeTrackOptions options;
    options.format = TrackFormat::ogg;
    options.preset = Preset("Kor", Preset::defaultInstruments(nullptr, "Kor"));
    int calls = 0;
    const PracticeTracksResult r =
        writePracticeTracks(*score, engine, player, dir.path(), options, [&](int track, int count, double share) {
            EXPECT_EQ(count, 5);
            ++calls;
            return track < 1 || share < 0.5; // cancelled half way through the second track
        });
    EXPECT_TRUE(r.cancelled);
    EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join('\n').toStdString();
    EXPECT_GT(calls, 10);
    ASSERT_EQ(r.written.size(), 1);
    // The finished first track and nothing else: no half-written second one, no hidden file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Test - Soprano.ogg"});
    EXPECT_GT(readTrack(r.written.first()).frames, 4 * measureFrames);
}

// Over two minutes a track is handed to its encoder block by block as it is mixed: nothing may be lost,
// doubled or moved at the seams, and a cancel leaves no file, hidden or not.
TEST_F(PracticeTracks, ALongTrackStreamsWholeAndCancelsCleanly)
{
    QStringList measures;
    constexpr int measureCount = 70; // 140 s: past the two minutes that are mixed into memory whole
    for (int k = 0; k < measureCount; ++k) {
        measures << (k % 2 == 0 ? playedNote("C5", 4) : playedRest(4));
    }
    auto score = readPlayed(playedScore({{"Soprano", measures}}));
    SdlAudioEngine engine(SdlAudioEngine::Output::offline, 4096);
    SoundPlayer player(engine);
    waitOnEventLoop(player.initSoundPlayer());
    PracticeTrackOptions options;
    options.format = TrackFormat::wav;
    options.preset = Preset("Kor", Preset::defaultInstruments(nullptr, "Kor"));

    const QString cancelled = dir.filePath("cancelled");
    ASSERT_TRUE(QDir().mkpath(cancelled));
    const PracticeTracksResult stopped = writePracticeTracks(
        *score, engine, player, cancelled, options, [](int, int, double share) { return share < 0.95; });
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_TRUE(stopped.written.isEmpty());
    EXPECT_EQ(QDir(cancelled).entryList(QDir::Files | QDir::Hidden), QStringList());

    const PracticeTracksResult r = writePracticeTracks(*score, engine, player, dir.path(), options);
    ASSERT_TRUE(r.errors.isEmpty()) << r.errors.join('\n').toStdString();
    ASSERT_EQ(r.written.size(), 2);
    for (const QString &path : r.written) {
        SCOPED_TRACE(path.toStdString());
        const DecodedTrack t = readTrack(path);
        EXPECT_GE(t.frames, measureCount * measureFrames);
        // The same note in every other measure: the same loudness in each, where it belongs.
        const double note = measureRms(t, 0);
        EXPECT_GT(note, 0.001);
        for (int k = 0; k < measureCount; ++k) {
            if (k % 2 == 0) {
                EXPECT_NEAR(measureRms(t, k), note, note * 0.02) << "measure " << k;
            } else {
                EXPECT_LT(measureRms(t, k), 0.0005) << "measure " << k;
            }
        }
    }
}

// A killed export leaves its hidden file; the next export into the folder removes it, but not
// one that a running export is still writing.
TEST_F(PracticeTracks, HiddenFilesOfAnExportThatDiedAreRemovedByTheNext)
{
    QProcess gone;
    gone.start("true");
    const qint64 gonePid = gone.processId(); // 0 once it has finished
    ASSERT_TRUE(gone.waitForFinished(10000));
    QProcess running;
    running.start("sleep", {"60"});
    ASSERT_TRUE(running.waitForStarted(10000));
    const QString out = dir.filePath("out");
    ASSERT_TRUE(QDir().mkpath(out));
    const auto make = [&](const QString &name, int hoursOld) {
        QFile f(QDir(out).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("half a track");
        f.flush(); // written before the time is set, so closing does not touch it
        f.setFileTime(QDateTime::currentDateTime().addSecs(-3600 * hoursOld), QFileDevice::FileModificationTime);
    };
    const QString dead = QStringLiteral(".Test - Soprano.wav.%1-0badc0de.part").arg(gonePid);
    const QString alive = QStringLiteral(".Test - Alto.wav.%1-0badc0de.part").arg(running.processId());
    make(dead, 0);
    make(alive, 0);
    make(".Test - Tenor.wav.0badc0de.part", 2); // named the older way, long abandoned
    make(".Test - Bass.wav.0badc0de.part", 0);  // named the older way, maybe still written
    make("notes.part", 2);                      // not ours
    const Outcome r = practiceTracksRun({writeScore(dir, fourParts), out, "--format", "wav"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList left = QDir(out).entryList({"*.part"}, QDir::Files | QDir::Hidden, QDir::Name);
    EXPECT_EQ(left, QStringList({alive, ".Test - Bass.wav.0badc0de.part", "notes.part"}));
    running.kill();
    running.waitForFinished(5000);
}

TEST_F(PracticeTracks, TrackNamesFollowTheShownLanguage)
{
    // The window names the files in the singer's language; the command line (above) in English.
    auto score = readPlayed(fourParts);
    PracticeTrackOptions options;
    options.minus = true;
    struct Case {
        const char *language;
        const char *all;
        const char *withoutAlto;
    };
    const Case cases[] = {
        {"English", "All voices", "Without Alto"},
        {"Norsk", "Alle stemmer", "Uten Alto"},
        {"Deutsch", "Alle Stimmen", "Ohne Alto"},
        {"Fran\u00e7ais", "Toutes les voix", "Sans Alto"},
        {"Svensk", "Alla st\u00e4mmor", "Utan Alto"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        shownDictionary().setDictionary(QString::fromUtf8(c.language));
        const std::vector<PracticeTrackPlan> plans = planPracticeTracks(*score, options);
        ASSERT_EQ(plans.size(), 9u);
        EXPECT_EQ(plans[4].name.toStdString(), c.all);
        EXPECT_EQ(plans[4].fileName.toStdString(), std::string("Test - ") + c.all + ".mp3");
        EXPECT_EQ(plans[6].name.toStdString(), c.withoutAlto);
    }
    shownDictionary().setDictionary("English");
}

TEST(PracticeTrackTexts, TheOutcomeCountsInEveryLanguage)
{
    struct Case {
        const char *language;
        int count;
        bool cancelled;
        const char *expected;
    };
    const QString before = shownDictionary().language();
    const Case cases[] = {
        {"English", 1, true, "Stopped: 1 file in /m"},
        {"English", 2, true, "Stopped: 2 files in /m"},
        {"English", 0, false, "Done: 0 files in /m"},
        {"English", 1, false, "Done: 1 file in /m"},
        {"Deutsch", 1, true, "Abgebrochen: 1 Datei in /m"},
        {"Deutsch", 5, false, "Fertig: 5 Dateien in /m"},
        {"Fran\u00e7ais", 1, true, "Arr\u00eat\u00e9\u00a0: 1 fichier dans /m"},
        {"Fran\u00e7ais", 0, true, "Arr\u00eat\u00e9\u00a0: 0 fichier dans /m"},
        {"Fran\u00e7ais", 3, false, "Termin\u00e9\u00a0: 3 fichiers dans /m"},
        {"Norsk", 1, false, "Ferdig: 1 fil i /m"},
        {"Norsk", 4, true, "Avbrutt: 4 filer i /m"},
        {"Svensk", 1, true, "Avbrutet: 1 fil i /m"},
        {"Svensk", 2, false, "Klart: 2 filer i /m"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.count));
        shownDictionary().setDictionary(QString::fromUtf8(c.language));
        EXPECT_EQ(practiceTracksOutcomeText(c.count, "/m", c.cancelled).toStdString(), c.expected);
    }
    shownDictionary().setDictionary(before);
}

TEST(PracticeTrackTexts, TranspositionAndAccompanimentAreSaid)
{
    struct Case {
        int transpose;
        double accompaniment;
        QStringList expected;
    };
    const QString before = shownDictionary().language();
    shownDictionary().setDictionary("English");
    const Case cases[] = {
        {0, 0, {}},
        {2, 0, {"The tracks are transposed by +2 semitones"}},
        {-1, 0, {QString::fromUtf8("The tracks are transposed by \u22121 semitone")}},
        {0, 40, {"The accompaniment sounds under every track at 40 %"}},
        {1, 120, {"The tracks are transposed by +1 semitone", "The accompaniment sounds under every track at 100 %"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.transpose) + " " + std::to_string(c.accompaniment));
        PracticeTrackOptions options;
        options.transpose = c.transpose;
        options.accompanimentPercent = c.accompaniment;
        EXPECT_EQ(practiceTrackSettingsWords(options), c.expected);
    }
    shownDictionary().setDictionary("Deutsch");
    PracticeTrackOptions options;
    options.transpose = 2;
    EXPECT_EQ(practiceTrackSettingsWords(options),
              QStringList({QString::fromUtf8("Die Spuren werden um +2 Halbt\u00f6ne transponiert")}));
    shownDictionary().setDictionary(before);
}
