// choir-trainer --render-wav: the whole score through the real playback path
// into a WAV file and an events list, run as the program itself.
#include "musicxml_builder.h"
#include "test_support.h"
#include "core/audio/engine/wav.h"
#include "core/settings/settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace musicxml;

namespace {

QCoreApplication &app() { return testsupport::coreApp(); }

struct Outcome {
    int code = -1;
    QString err;
};

Outcome renderWavRun(const QStringList &args)
{
    QProcess p;
    p.start(testsupport::programPath(), QStringList{"--render-wav"} + args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardError())};
}

QString writeScore(QTemporaryDir &dir, const QString &xml)
{
    const QString path = dir.filePath("score.xml");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(xml.toUtf8());
    return path;
}

Json readEvents(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return Json::array();
    }
    return Json::parse(f.readAll().toStdString());
}

double rms(const WavData &w, std::int64_t from, std::int64_t to)
{
    double sum = 0;
    for (std::int64_t f = from; f < to; ++f) {
        const double v = w.samples[std::size_t(f * w.channels)];
        sum += v * v;
    }
    return std::sqrt(sum / double(std::max<std::int64_t>(1, to - from)));
}

class RenderWav : public ::testing::Test {
protected:
    void SetUp() override { app(); }
    testsupport::IsolatedHome home;
    QTemporaryDir dir;
};

// Soprano: four quarters then a whole note (half-speed path); alto: a whole rest then four quarters.
const QString twoParts = playedScore({
    {"Soprano",
     {playedNote("C5", 1) + playedNote("D5", 1) + playedNote("E5", 1) + playedNote("F5", 1), playedNote("G5", 4)}},
    {"Alto", {playedRest(4), playedNote("A4", 1) + playedNote("B4", 1) + playedNote("C5", 1) + playedNote("D5", 1)}},
});

} // namespace

TEST_F(RenderWav, PlaysEveryVoiceOnItsFramesIntoTheFile)
{
    const QString score = writeScore(dir, twoParts);
    const QString out = dir.filePath("out.wav");
    const QString events = dir.filePath("events.json");
    const Outcome r = renderWavRun({score, out, "--preset", "4", "--events", events});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();

    const Json ev = readEvents(events);
    struct Want {
        const char *sample;
        std::int64_t start, stop;
        double speed;
    };
    const std::vector<Want> want = {
        {"piano/C5", 0, 22050, 1},          {"piano/D5", 22050, 44100, 1},      {"piano/E5", 44100, 66150, 1},
        {"piano/F5", 66150, 88200, 1},      {"piano/G5", 88200, 176400, 1},     {"piano/G6", 88200, 176400, 0.5},
        {"piano/A4", 88200, 110250, 1},     {"piano/B4", 110250, 132300, 1},    {"piano/C5", 132300, 154350, 1},
        {"piano/D5", 154350, 176400, 1},
    };
    ASSERT_EQ(ev.size(), want.size()) << ev.dump(1);
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(ev[i]["sample"], want[i].sample) << i;
        EXPECT_EQ(ev[i]["startFrame"], want[i].start) << i;
        EXPECT_EQ(ev[i]["stopFrame"], want[i].stop) << i;
        EXPECT_DOUBLE_EQ(ev[i]["speed"].get<double>(), want[i].speed) << i;
        EXPECT_NEAR(ev[i]["volume"].get<double>(), 0.4225, 1e-9) << i;
    }

    const WavData wav = readWavFile(out);
    EXPECT_EQ(wav.sampleRate, 44100);
    EXPECT_EQ(wav.channels, 2);
    // Sound from the first frame to the last stop and its fade, then the file ends.
    EXPECT_GE(wav.frames(), 176400);
    EXPECT_LE(wav.frames(), 176400 + 44100);
    EXPECT_GT(rms(wav, 0, 2205), 0.01);            // the first note from the very start
    EXPECT_GT(rms(wav, 170000, 176000), 0.005);     // the held G5 still sounds at the end
    EXPECT_LT(rms(wav, wav.frames() - 500, wav.frames()), 0.001); // and then it is gone
}

TEST_F(RenderWav, SpeedVolumeAndPresetShapeTheEvents)
{
    const QString score = writeScore(dir, twoParts);
    struct Case {
        QStringList options;
        std::size_t count;
        std::int64_t secondStart; // start frame of the second event
        double volume;
    };
    const Case cases[] = {
        {{"--preset", "4", "--speed", "50"}, 10, 44100, 0.4225},  // half speed: twice the frames
        {{"--preset", "4", "--speed", "200"}, 9, 11025, 0.4225},  // the whole note is 1000 ms: no half-speed copy
        {{"--preset", "4", "--volume", "100"}, 10, 22050, 0.845}, // twice as loud
        {{"--preset", "0"}, 6, 22050, 0.4225},                    // the soprano preset: the soprano only
        {{}, 6, 22050, 0.4225},                                   // the stored preset: at first the soprano one
    };
    for (const Case &c : cases) {
        const QString events = dir.filePath("events.json");
        QFile::remove(events);
        const Outcome r = renderWavRun(QStringList{score, dir.filePath("out.wav"), "--events", events} + c.options);
        ASSERT_EQ(r.code, 0) << c.options.join(' ').toStdString() << r.err.toStdString();
        const Json ev = readEvents(events);
        ASSERT_EQ(ev.size(), c.count) << c.options.join(' ').toStdString();
        EXPECT_EQ(ev[1]["startFrame"], c.secondStart) << c.options.join(' ').toStdString();
        EXPECT_NEAR(ev[1]["volume"].get<double>(), c.volume, 1e-9) << c.options.join(' ').toStdString();
    }
}

TEST_F(RenderWav, RepeatsAsWrittenOrStraightThrough)
{
    // Two measures of quarters with a repeat from the start, then one quarter: 1 2 1 2 3 as written.
    const QString score = writeScore(
        dir, playedScore({{"Soprano",
                                {playedNote("C5", 1) + playedNote("D5", 1) + playedNote("E5", 1) + playedNote("F5", 1),
                                 playedNote("G5", 1) + playedNote("A5", 1) + playedNote("B5", 1) + playedNote("C5", 1) +
                                     "<barline location=\"right\"><repeat direction=\"backward\"/></barline>",
                                 playedNote("C5", 1) + playedRest(3)}}}));
    const QString events = dir.filePath("events.json");
    const auto eventsWith = [&](const QStringList &options) {
        QFile::remove(events);
        const Outcome r = renderWavRun(QStringList{score, dir.filePath("out.wav"), "--events", events} + options);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return readEvents(events);
    };
    const Json asWritten = eventsWith({});
    ASSERT_EQ(asWritten.size(), 17u);
    for (std::size_t i = 0; i < asWritten.size(); ++i) {
        EXPECT_EQ(asWritten[i]["startFrame"], std::int64_t(i) * 22050) << i; // no gap at the jump back
    }
    EXPECT_EQ(asWritten[8]["sample"], "piano/C5"); // the first measure again
    EXPECT_EQ(eventsWith({"--straight"}).size(), 9u);

    // The stored choice of the note sheet is followed too.
    QSettings store(preferencesStorePath(), QSettings::IniFormat);
    store.setValue("User", R"({"userName":"Kari","playAsWritten":false})");
    store.sync();
    EXPECT_EQ(eventsWith({}).size(), 9u);
}

TEST_F(RenderWav, TempoChangesAndFermataHoldsAreRendered)
{
    // 120 a quarter; measure 2 at 240 with its last quarter under a fermata, then one more quarter.
    const QString faster = "<direction><direction-type><metronome><beat-unit>quarter</beat-unit>"
                           "<per-minute>240</per-minute></metronome></direction-type></direction>";
    const QString score = writeScore(
        dir, playedScore({{"Soprano",
                           {playedNote("C5", 1) + playedNote("D5", 1) + playedNote("E5", 1) + playedNote("F5", 1),
                            faster + playedNote("G5", 1) + playedNote("A5", 1) + playedNote("B5", 1) +
                                playedNote("C5", 1, "<notations><fermata/></notations>"),
                            playedNote("D5", 1) + playedRest(3)}}}));
    const QString events = dir.filePath("events.json");
    const auto startsWith = [&](const QStringList &options) {
        QFile::remove(events);
        const Outcome r = renderWavRun(QStringList{score, dir.filePath("out.wav"), "--events", events} + options);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        std::vector<std::int64_t> starts;
        for (const auto &e : readEvents(events)) {
            if (e["speed"].get<double>() == 1.0) { // not a long note's sustain layer
                starts.push_back(e["startFrame"].get<std::int64_t>());
            }
        }
        return starts;
    };
    // Quarters of 22050 frames, then of 11025; the held C5 lasts a beat longer before the last D5.
    const std::vector<std::int64_t> held = {0, 22050, 44100, 66150, 88200, 99225, 110250, 121275, 143325};
    EXPECT_EQ(startsWith({}), held);
    const std::vector<std::int64_t> inTime = {0, 22050, 44100, 66150, 88200, 99225, 110250, 121275, 132300};
    EXPECT_EQ(startsWith({"--no-fermata-holds"}), inTime);

    // The note sheet's stored choice is followed too.
    QSettings store(preferencesStorePath(), QSettings::IniFormat);
    store.setValue("User", R"({"userName":"Kari","holdFermatas":false})");
    store.sync();
    EXPECT_EQ(startsWith({}), inTime);
}

TEST_F(RenderWav, BadInputGivesAClearErrorAndNoFile)
{
    const QString score = writeScore(dir, twoParts);
    const QString out = dir.filePath("out.wav");
    struct Case {
        QStringList args;
        int code;
        const char *message;
    };
    const Case cases[] = {
        {{dir.filePath("missing.xml"), out}, 1, "Feil ved innlesing av XML-fil"},
        {{score, out, "--speed", "0"}, 2, "--speed"},
        {{score, out, "--speed", "fast"}, 2, "--speed"},
        {{score, out, "--volume", "150"}, 2, "--volume"},
        {{score, out, "--preset", "7"}, 2, "--preset"},
        {{score, out, "--preset"}, 2, "needs a value"},
        {{score, out, "--loud"}, 2, "unknown option"},
        {{score}, 2, "give the score"},
        {{score, dir.filePath("no/such/folder/out.wav")}, 1, "cannot write"},
        {{score, out, "--events", dir.filePath("no/such/events.json")}, 1, "cannot write"},
    };
    for (const Case &c : cases) {
        const Outcome r = renderWavRun(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString() << "\n" << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << c.args.join(' ').toStdString() << "\n" << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(out)) << c.args.join(' ').toStdString();
    }

    QFile bad(dir.filePath("bad.xml"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("<score-partwise><part-list>");
    bad.close();
    const Outcome r = renderWavRun({dir.filePath("bad.xml"), out});
    EXPECT_EQ(r.code, 1);
    // A score that is no document is told as one English sentence.
    EXPECT_TRUE(r.err.contains("The file is not a readable XML document.")) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(out));
}

TEST_F(RenderWav, AChoraleRendersWholeAndInTime)
{
    const QStringList scores = testsupport::sharedScores().filter("bach-bwv259");
    if (scores.isEmpty()) {
        GTEST_SKIP() << "the shared scores are not here";
    }
    const QString out = dir.filePath("chorale.wav");
    const QString events = dir.filePath("chorale.json");
    // Its six phrases end on fermatas, each held a beat (a second) as written.
    const Outcome held = renderWavRun({scores.first(), out, "--preset", "4", "--events", events});
    ASSERT_EQ(held.code, 0) << held.err.toStdString();
    std::int64_t heldStop = 0;
    for (const Json &e : readEvents(events)) {
        heldStop = std::max(heldStop, e["stopFrame"].get<std::int64_t>());
    }
    EXPECT_EQ(heldStop, 54 * 44100);
    EXPECT_NEAR(double(readWavFile(out).frames()) / 44100, 54.0, 0.5);
    // In time, the chorale is its written length.
    const Outcome r = renderWavRun({scores.first(), out, "--preset", "4", "--events", events, "--no-fermata-holds"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const Json ev = readEvents(events);
    EXPECT_GT(ev.size(), 150u); // four voices over twelve measures
    std::int64_t lastStop = 0;
    for (const Json &e : ev) {
        EXPECT_GE(e["startFrame"].get<std::int64_t>(), 0);
        EXPECT_GT(e["stopFrame"].get<std::int64_t>(), e["startFrame"].get<std::int64_t>());
        // Every onset on the grid of the chorale's shortest notes (sixteenths of 250 ms at 60 a minute).
        EXPECT_EQ(e["startFrame"].get<std::int64_t>() % 11025, 0) << e.dump();
        lastStop = std::max(lastStop, e["stopFrame"].get<std::int64_t>());
    }
    EXPECT_EQ(lastStop, 48 * 44100); // 48 seconds of music in time
    const WavData wav = readWavFile(out);
    EXPECT_NEAR(double(wav.frames()) / 44100, 48.0, 0.5);
    float peak = 0;
    for (float v : wav.samples) {
        peak = std::max(peak, std::fabs(v));
    }
    EXPECT_GT(peak, 0.1f);
    EXPECT_LT(peak, 0.96f);
}

TEST_F(RenderWav, TransposeMovesEverySampleAndKeepsTheFrames)
{
    const QString score = writeScore(dir, twoParts);
    const QString events = dir.filePath("events.json");
    const Outcome r =
        renderWavRun({score, dir.filePath("out.wav"), "--preset", "4", "--transpose", "2", "--events", events});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const Json ev = readEvents(events);
    // Two semitones up: C5 D5 E5 F5 G5 (+ G6 at half speed) become D5 E5 F#5 G5 A5 (+ A6).
    const std::vector<std::pair<const char *, std::int64_t>> want = {
        {"piano/D5", 0},         {"piano/E5", 22050},     {"piano/F5sharp", 44100}, {"piano/G5", 66150},
        {"piano/A5", 88200},     {"piano/A6", 88200},     {"piano/B4", 88200},      {"piano/C5sharp", 110250},
        {"piano/D5", 132300},    {"piano/E5", 154350},
    };
    ASSERT_EQ(ev.size(), want.size()) << ev.dump(1);
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(ev[i]["sample"], want[i].first) << i;
        EXPECT_EQ(ev[i]["startFrame"], want[i].second) << i;
    }
    EXPECT_EQ(renderWavRun({score, dir.filePath("out.wav"), "--transpose", "+7"}).code, 2);
}
