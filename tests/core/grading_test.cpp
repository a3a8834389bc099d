// Grading sung takes: a synthetic voice and the piano sing the alto part of
// the bundled hymn in tune, sharp, a semitone off and late; the grades must
// say so, and the command line must give the same as the code.
#include "core/audio/singing/grading.h"
#include "core/audio/singing/pitch_tracker.h"
#include "core/audio/engine/wav.h"
#include "core/base/pitch.h"
#include "core/model/music_model.h"
#include "sung_take.h"
#include "test_support.h"
#include "core/files/score_loading.h"

#include <QFile>
#include <QProcess>
#include <QtEndian>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// A Qt resource path; tests that run the program copy it to a real file first.
const QString hymn = QStringLiteral(":/assets/scores/joyful-joyful.musicxml");

struct Loaded {
    Score score;
    const Part *alto = nullptr;
};

Loaded &loaded()
{
    // Loaded once and kept for all tests; if loading fails, alto stays null, so each later call
    // tries again and each test stops at its null check.
    static Loaded l;
    if (!l.alto) {
        const QString error = loadScoreNow(l.score, hymn);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        for (const auto &p : l.score.parts) {
            // If several parts were alto, the last one would win.
            if (p->instrument == Instrument::alt) {
                l.alto = p.get();
            }
        }
    }
    return l;
}

Grading grade(const std::vector<float> &take, const std::vector<WrittenNote> &notes, double offsetMs = 0)
{
    // The pitch is tracked at sungtake::rate, so a take at another rate cannot be passed here; the
    // rate test goes through the command line instead.
    return gradeTake(notes, trackPitch(take, sungtake::rate), offsetMs);
}

} // namespace

TEST(Grading, WrittenNotesFollowTheScoreAndItsSpeed)
{
    const Part *alto = loaded().alto;
    ASSERT_NE(alto, nullptr);
    const auto notes = writtenNotes(*alto);
    ASSERT_GT(notes.size(), 20u);
    for (size_t i = 1; i < notes.size(); ++i) {
        // One millisecond of slack allows for rounding where one note ends and the next begins.
        EXPECT_GE(notes[i].startMs, notes[i - 1].endMs - 1) << i; // one line, in order
        EXPECT_GT(notes[i].endMs, notes[i].startMs) << i;
    }
    // Speed 50 doubles every time, so the last note ends at about twice the time it ends at full
    // speed, within 1 ms.
    const auto slower = writtenNotes(*alto, 50);
    ASSERT_EQ(slower.size(), notes.size());
    EXPECT_NEAR(slower.back().endMs, 2 * notes.back().endMs, 1.0);
    // 61 is named with a sharp and 69 is A4, so the names follow the usual MIDI octave count.
    EXPECT_EQ(midiName(61), "C#4");
    EXPECT_EQ(midiName(69), "A4");
}

TEST(Grading, TakesAreGradedAsTheyWereSung)
{
    const Part *alto = loaded().alto;
    ASSERT_NE(alto, nullptr);
    const auto notes = writtenNotes(*alto);
    struct Case {
        const char *name;
        std::vector<float> take;
        double minPercent, maxPercent;
        // An empty optional skips that check for the case.
        std::optional<double> cents;  // expected median, within 5 cents
        std::optional<double> onsetMs; // expected median onset, within 15 ms
    };
    const Case cases[] = {
        {"voice in tune", sungtake::voice(notes), 95, 100, 0.0, 0.0},
        // Piano strings are stretched: the detector hears them some 20 cents sharp.
        {"piano in tune", sungtake::piano(notes), 95, 100, {}, 0.0},
        {"voice 30 cents sharp", sungtake::voice(notes, {30, 0}), 95, 100, 30.0, {}},
        {"voice a semitone up", sungtake::voice(notes, {100, 0}), 0, 5, 100.0, {}},
        {"voice 80 ms late", sungtake::voice(notes, {0, 80}), 0, 100, {}, 80.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Grading g = grade(c.take, notes);
        // Every written note counts in the summary, however the take was sung.
        EXPECT_EQ(g.summary.notes, int(notes.size()));
        EXPECT_GE(g.summary.inTunePercent, c.minPercent);
        EXPECT_LE(g.summary.inTunePercent, c.maxPercent);
        if (c.cents) {
            ASSERT_TRUE(g.summary.medianCentsOff);
            EXPECT_NEAR(*g.summary.medianCentsOff, *c.cents, 5.0);
        }
        if (c.onsetMs) {
            ASSERT_TRUE(g.summary.medianOnsetMs);
            EXPECT_NEAR(*g.summary.medianOnsetMs, *c.onsetMs, 15.0);
        }
    }
}

TEST(Grading, OffsetAndSpeedAreTakenIntoAccount)
{
    const Part *alto = loaded().alto;
    ASSERT_NE(alto, nullptr);
    // A take that began 80 ms late, with that delay given: on time.
    const auto notes = writtenNotes(*alto);
    // The 80 ms given as the offset cancels the 80 ms the take was late, so the median onset is
    // about 0 and no note counts as late.
    const Grading late = grade(sungtake::voice(notes, {0, 80}), notes, 80);
    ASSERT_TRUE(late.summary.medianOnsetMs);
    EXPECT_NEAR(*late.summary.medianOnsetMs, 0.0, 15.0);
    EXPECT_EQ(late.summary.late, 0);

    // Sung at 70 %: graded at 70 % it is right, graded at 100 % it is not.
    const auto slow = writtenNotes(*alto, 70);
    const auto take = sungtake::voice(slow);
    EXPECT_GE(grade(take, slow).summary.inTunePercent, 95);
    // A take sung at 70 % and graded at full speed misses most notes, so the worst-measures list
    // is not empty and its first entry's second figure is above zero.
    const Grading wrongSpeed = grade(take, notes);
    EXPECT_LT(wrongSpeed.summary.inTunePercent, 60);
    ASSERT_FALSE(wrongSpeed.summary.worstMeasures.empty());
    EXPECT_GT(wrongSpeed.summary.worstMeasures.front().second, 0);
}

TEST(Grading, SilenceIsNotSinging)
{
    const Part *alto = loaded().alto;
    ASSERT_NE(alto, nullptr);
    const auto notes = writtenNotes(*alto);
    // One zero sample per sample of the part's length: end time in ms times the rate over 1000,
    // e.g. 1323000 zeros at 44100 Hz for a part ending at 30000 ms.
    std::vector<float> silence(size_t(notes.back().endMs * sungtake::rate / 1000), 0.0f);
    const Grading g = grade(silence, notes);
    EXPECT_EQ(g.summary.sung, 0);
    EXPECT_EQ(g.summary.inTune, 0);
    EXPECT_FALSE(g.summary.medianCentsOff);
}

TEST(Grading, TheCommandLineGradesATake)
{
    const Part *alto = loaded().alto;
    ASSERT_NE(alto, nullptr);
    QTemporaryDir dir;
    const QString score = dir.filePath("hymn.musicxml");
    // Copied out of the resources, so the program gets a path on disk.
    ASSERT_TRUE(QFile::copy(hymn, score));
    const auto notes = writtenNotes(*alto);
    const auto take = sungtake::voice(notes, {30, 0});
    const QString wav = dir.filePath("take.wav");
    writeWavFile(wav, take.data(), std::int64_t(take.size()), 1, sungtake::rate);

    QProcess p;
    p.start(testsupport::programPath(), {"--grade", score, wav, "--part", alto->partName});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
    // One JSON line per written note and one summary line at the end.
    ASSERT_EQ(lines.size(), qsizetype(notes.size() + 1));
    // Rounded figures print as such ("-0.6", never "-0.6000000000000001").
    for (const QByteArray &line : lines) {
        // Four or more decimals in any line would mean an unrounded figure.
        EXPECT_FALSE(QRegularExpression(QStringLiteral("\\d\\.\\d{4,}")).match(QString::fromUtf8(line)).hasMatch())
            << line.toStdString();
    }
    const auto first = nlohmann::json::parse(lines.first().toStdString());
    EXPECT_EQ(first["written"], midiName(notes.front().midi).toStdString());
    EXPECT_EQ(first["measure"], notes.front().measureNumber.toStdString());
    const auto summary = nlohmann::json::parse(lines.last().toStdString());
    EXPECT_TRUE(summary["summary"].get<bool>());
    EXPECT_NEAR(summary["medianCentsOff"].get<double>(), 30.0, 5.0);
    // The same figures as the code gives.
    const Grading g = grade(take, notes);
    // The command must give the same count of notes in tune as grading in this process.
    EXPECT_EQ(summary["inTune"].get<int>(), g.summary.inTune);

    // A take of a passage: sung from measure 9 on, graded from there.
    const double from = measureStartsMs(*alto)[8];
    std::vector<WrittenNote> passage;
    for (WrittenNote n : notes) {
        if (n.measureIndex >= 8) {
            n.startMs -= from;
            n.endMs -= from;
            passage.push_back(n);
        }
    }
    const auto passageTake = sungtake::voice(passage);
    const QString passageWav = dir.filePath("passage.wav");
    writeWavFile(passageWav, passageTake.data(), std::int64_t(passageTake.size()), 1, sungtake::rate);
    QProcess r;
    r.start(testsupport::programPath(),
            {"--grade", score, passageWav, "--part", "Alto", "--from-measure", alto->measures[8]->number});
    ASSERT_TRUE(r.waitForFinished(60000));
    ASSERT_EQ(r.exitCode(), 0) << r.readAllStandardError().toStdString();
    const QList<QByteArray> passageLines = r.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(passageLines.size(), qsizetype(passage.size() + 1));
    const auto passageSummary = nlohmann::json::parse(passageLines.last().toStdString());
    EXPECT_GE(passageSummary["inTunePercent"].get<double>(), 95.0);
    EXPECT_NEAR(passageSummary["medianOnsetMs"].get<double>(), 0.0, 15.0);
    EXPECT_EQ(nlohmann::json::parse(passageLines.first().toStdString())["measure"], alto->measures[8]->number.toStdString());

    struct Bad {
        QStringList args;
        int code;
        const char *message;
    };
    // Exit code 1 for input that cannot be used (unknown part, missing file, unknown measure); 2
    // for a missing or bad option.
    const Bad bad[] = {
        {{"--grade", score, wav, "--part", "Kazoo"}, 1, "no part \"Kazoo\""},
        {{"--grade", score, dir.filePath("none.wav"), "--part", alto->partName}, 1, "none.wav"},
        {{"--grade", score, wav}, 2, "--part"},
        {{"--grade", score, wav, "--part", "Alto", "--speed", "0"}, 2, "--speed"},
        {{"--grade", score, wav, "--part", "Alto", "--from-measure", "99"}, 1, "no measure numbered \"99\""},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.message);
        QProcess q;
        q.start(testsupport::programPath(), b.args);
        ASSERT_TRUE(q.waitForFinished(60000));
        EXPECT_EQ(q.exitCode(), b.code);
        EXPECT_TRUE(QString::fromLocal8Bit(q.readAllStandardError()).contains(QLatin1String(b.message)));
    }
}

namespace {

// Runs --grade; the exit code, the summary line (when there is one) and what went to stderr.
struct GradeRun {
    // Stays -1 when the program did not finish within 120 s.
    int code = -1;
    nlohmann::json summary;
    QString err;
};

GradeRun runGradeCommand(const QString &score, const QString &take, const QString &part)
{
    QProcess p;
    p.start(testsupport::programPath(), {"--grade", score, take, "--part", part});
    GradeRun r;
    if (!p.waitForFinished(120000)) {
        return r;
    }
    r.code = p.exitCode();
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
    // The summary is the last line and is parsed only on success, so a failing run leaves it
    // empty.
    if (r.code == 0 && !lines.isEmpty()) {
        r.summary = nlohmann::json::parse(lines.last().toStdString());
    }
    return r;
}

} // namespace

// The tracker's window is a number of samples: a take is brought to its rate first, so a take
// recorded at 8 kHz or at 192 kHz is graded as the same take at 44.1 kHz.
TEST(Grading, TakesAtEveryRateAreGradedAlike)
{
    Loaded &l = loaded();
    ASSERT_NE(l.alto, nullptr);
    const Part *bass = nullptr;
    for (const auto &p : l.score.parts) {
        if (p->instrument == Instrument::basso) {
            bass = p.get();
        }
    }
    ASSERT_NE(bass, nullptr);
    QTemporaryDir dir;
    const QString score = dir.filePath("hymn.musicxml");
    ASSERT_TRUE(QFile::copy(hymn, score));
    for (const Part *part : {l.alto, bass}) {
        SCOPED_TRACE(part->partName.toStdString());
        const auto notes = writtenNotes(*part);
        for (const int rate : {8000, 22050, 44100, 48000, 192000}) {
            SCOPED_TRACE(rate);
            // Both parts at five rates, each 30 cents sharp; the limits are wider than in the
            // one-rate tests: 8 cents, 20 ms and 90 %.
            const auto take = sungtake::voice(notes, {30, 0}, 500, rate);
            const QString wav = dir.filePath(QStringLiteral("take-%1.wav").arg(rate));
            writeWavFile(wav, take.data(), std::int64_t(take.size()), 1, rate);
            const GradeRun r = runGradeCommand(score, wav, part->partName);
            ASSERT_EQ(r.code, 0) << r.err.toStdString();
            EXPECT_EQ(r.summary["sung"].get<int>(), r.summary["notes"].get<int>());
            EXPECT_NEAR(r.summary["medianCentsOff"].get<double>(), 30.0, 8.0);
            EXPECT_GE(r.summary["inTunePercent"].get<double>(), 90.0);
            EXPECT_NEAR(r.summary["medianOnsetMs"].get<double>(), 0.0, 20.0);
        }
    }
}

// A take cut off while it was written, or a header no recorder makes, is refused with the reason.
TEST(Grading, BrokenTakesAreRefusedWithTheReason)
{
    Loaded &l = loaded();
    ASSERT_NE(l.alto, nullptr);
    QTemporaryDir dir;
    const QString score = dir.filePath("hymn.musicxml");
    ASSERT_TRUE(QFile::copy(hymn, score));
    const auto take = sungtake::voice(writtenNotes(*l.alto));
    const QString whole = dir.filePath("whole.wav");
    writeWavFile(whole, take.data(), std::int64_t(take.size()), 1, sungtake::rate);
    QFile in(whole);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    // In this header the channel count is at byte 22, the byte rate at 28, the block size at 32,
    // and the data size at 40.
    ASSERT_EQ(bytes.mid(36, 4), "data"); // the canonical 44-byte header
    // Uses EXPECT rather than ASSERT because the lambda returns the path.
    const auto written = [&](const char *name, const QByteArray &content) {
        const QString path = dir.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
        return path;
    };
    QByteArray channels = bytes;
    qToLittleEndian<quint16>(1024, channels.data() + 22);
    // Byte rate and block size are kept in step with 1024 two-byte channels (rate × 2048 and
    // 2048), so only the channel count itself is absurd.
    qToLittleEndian<quint32>(quint32(sungtake::rate) * 2048, channels.data() + 28);
    qToLittleEndian<quint16>(2048, channels.data() + 32);
    const struct {
        const char *name;
        QByteArray content;
        const char *says;
    } cases[] = {
        {"cut.wav", bytes.left(44 + int(0.11 * sungtake::rate) * 2), "is cut short: its header announces"},
        {"channels.wav", channels, "claims 1024 channels"},
        {"empty.wav", bytes.left(44).replace(40, 4, QByteArray(4, '\0')), "holds no sound"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const GradeRun r = runGradeCommand(score, written(c.name, c.content), l.alto->partName);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.name)) << r.err.toStdString();
    }
}
