// The practice journal on the command line: `--grade ... --save` keeps each
// graded take, `--progress` lists the runs of a part with the weakest measures
// of the latest ones, and `--progress-csv` exports the journal. Three takes of
// the hymn's alto that get better must give three rising entries and a
// shrinking set of weak measures; two programs saving at once keep both runs.
#include "core/audio/engine/wav.h"
#include "core/audio/singing/grading.h"
#include "core/files/score_loading.h"
#include "core/journal/practice_journal.h"
#include "core/model/music_model.h"
#include "core/settings/settings.h"
#include "sung_take.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

using testsupport::IsolatedHome;

namespace {

// The fixture copies this resource into its temporary folder, and every command receives the
// copy's path.
const QString progressHymn = QStringLiteral(":/assets/scores/joyful-joyful.musicxml");

// Holds the copied score, its parsed Score and a pointer into that Score's alto part. The pointer
// stays null when no part is an alto, which each test asserts, and if several parts are altos the
// last one wins.
struct ProgressFixture {
    QTemporaryDir dir;
    QString score;
    Score read;
    const Part *alto = nullptr;

    ProgressFixture()
    {
        testsupport::coreApp();
        score = dir.filePath("hymn.musicxml");
        EXPECT_TRUE(QFile::copy(progressHymn, score));
        // An empty string from loadScoreNow means the score loaded.
        EXPECT_EQ(loadScoreNow(read, score), QString());
        for (const auto &p : read.parts) {
            if (p->instrument == Instrument::alt) {
                alto = p.get();
            }
        }
    }

    // The alto in tune before measure index cut and a good way flat from there.
    QString take(int cut)
    {
        // Notes in measure indexes below cut go to the in-tune voice, and the rest to the flat
        // one. For example, cut 4 leaves indexes 0 to 3 in tune.
        std::vector<WrittenNote> good, flat;
        for (const WrittenNote &n : writtenNotes(*alto)) {
            (n.measureIndex < cut ? good : flat).push_back(n);
        }
        std::vector<float> a = sungtake::voice(good, {0, 0});
        const std::vector<float> b = sungtake::voice(flat, {-140, 0});
        // The two voices are mixed sample by sample into the longer buffer, with the shorter one
        // padded by silence.
        a.resize(std::max(a.size(), b.size()), 0.0f);
        for (std::size_t i = 0; i < b.size(); ++i) {
            a[i] += b[i];
        }
        // The file name carries the cut, so takes for different cuts do not overwrite each other.
        // It is written as one channel at sungtake::rate.
        const QString path = dir.filePath(QStringLiteral("take-%1.wav").arg(cut));
        writeWavFile(path, a.data(), std::int64_t(a.size()), 1, sungtake::rate);
        return path;
    }
};

struct ProgressRun {
    // The code stays -1 when the program does not finish within 120 s, and lines and err then stay
    // empty.
    int code = -1;
    QList<QByteArray> lines;
    QString err;
};

ProgressRun progressProgram(const QStringList &args)
{
    QProcess p;
    p.start(testsupport::programPath(), args);
    ProgressRun r;
    if (!p.waitForFinished(120000)) {
        return r;
    }
    r.code = p.exitCode();
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    // Trimming first keeps a final newline from adding an empty last line, which the line counts
    // below depend on.
    r.lines = p.readAllStandardOutput().trimmed().split('\n');
    return r;
}

nlohmann::json progressJson(const QByteArray &line) { return nlohmann::json::parse(line.toStdString()); }

} // namespace

TEST(ProgressCommand, ThreeBetterTakesRiseAndLeaveFewerWeakMeasures)
{
    IsolatedHome home;
    ProgressFixture f;
    ASSERT_NE(f.alto, nullptr);
    const int measures = int(f.alto->measures.size());
    // At least 14 measures are needed so that measures after the last cut of 12 exist to be
    // checked as weak.
    ASSERT_GE(measures, 14);

    // Nothing kept yet: no runs, and reading makes no journal.
    const ProgressRun empty = progressProgram({"--progress", f.score, "--part", "Alto"});
    ASSERT_EQ(empty.code, 0) << empty.err.toStdString();
    ASSERT_EQ(empty.lines.size(), 1);
    EXPECT_EQ(progressJson(empty.lines[0])["runs"], 0);
    EXPECT_FALSE(QFileInfo::exists(PracticeJournal::defaultPath()));
    const QString emptyCsv = f.dir.filePath("empty.csv");
    const ProgressRun none = progressProgram({"--progress-csv", emptyCsv});
    ASSERT_EQ(none.code, 0) << none.err.toStdString();
    QFile heading(emptyCsv);
    ASSERT_TRUE(heading.open(QIODevice::ReadOnly));
    EXPECT_EQ(heading.readAll(), PracticeJournal::csvHeading());
    EXPECT_FALSE(QFileInfo::exists(PracticeJournal::defaultPath()));

    std::vector<double> shares;
    std::vector<std::set<std::string>> weakSets;
    // Each cut moves the start of the flat singing later, so each take is better than the one
    // before.
    for (const int cut : {4, 8, 12}) {
        SCOPED_TRACE(cut);
        const ProgressRun graded = progressProgram({"--grade", f.score, f.take(cut), "--part", "Alto", "--save"});
        ASSERT_EQ(graded.code, 0) << graded.err.toStdString();
        EXPECT_TRUE(progressJson(graded.lines.last())["saved"].get<bool>());
        const ProgressRun progress = progressProgram({"--progress", f.score, "--part", "alto"});
        ASSERT_EQ(progress.code, 0) << progress.err.toStdString();
        // One line per saved run, then a summary line. Before this pass weakSets holds the earlier
        // runs, so on the first pass that is 0 + 2 = 2 lines, and the latest run is the one before
        // the summary.
        ASSERT_EQ(progress.lines.size(), qsizetype(weakSets.size() + 2));
        const nlohmann::json latest = progressJson(progress.lines[progress.lines.size() - 2]);
        EXPECT_EQ(latest["speed"], 100.0);
        EXPECT_EQ(latest["how"], "take");
        // A time in UTC, to the millisecond.
        const QDateTime date = QDateTime::fromString(QString::fromStdString(latest["date"].get<std::string>()), Qt::ISODateWithMs);
        EXPECT_TRUE(date.isValid() && latest["date"].get<std::string>().back() == 'Z') << latest["date"];
        // The recorded time must lie within 300 s of now, in either direction.
        EXPECT_LE(std::abs(date.secsTo(QDateTime::currentDateTimeUtc())), 300);
        // Figures print as their decimals ("77.8", never "77.80000000000001").
        for (const QByteArray &line : progress.lines) {
            // Matches a digit, a point and four or more digits.
            EXPECT_FALSE(QRegularExpression(QStringLiteral("\\d\\.\\d{4,}")).match(QString::fromUtf8(line)).hasMatch())
                << line.toStdString();
        }
        shares.push_back(latest["inTunePercent"].get<double>());
        const nlohmann::json summary = progressJson(progress.lines.last());
        EXPECT_EQ(summary["runs"], weakSets.size() + 1);
        std::set<std::string> weak;
        for (const auto &m : summary["weakestMeasures"]) {
            weak.insert(m["measure"].get<std::string>());
            EXPECT_LT(m["inTunePercent"].get<double>(), 80.0);
        }
        // The flat measures, and none of those sung in tune (a note across the cut may go either way).
        std::set<int> withNotes;
        for (const WrittenNote &n : writtenNotes(*f.alto)) {
            withNotes.insert(n.measureIndex);
        }
        for (int i = 0; i < measures; ++i) {
            const std::string number = f.alto->measures[std::size_t(i)]->number.toStdString();
            // The measure at index cut - 1 and the one at cut are left unchecked. Measures are
            // matched by their number text, because the summary lists them that way. With cut 4,
            // indexes 0 to 2 must not be weak, and indexes from 5 that have notes must be.
            if (i < cut - 1) {
                EXPECT_EQ(weak.count(number), 0u) << number;
            } else if (i > cut && withNotes.count(i)) {
                EXPECT_EQ(weak.count(number), 1u) << number;
            }
        }
        weakSets.push_back(weak);
    }
    // Three rising entries, and each set of weak measures within the one before and smaller.
    EXPECT_LT(shares[0], shares[1]);
    EXPECT_LT(shares[1], shares[2]);
    // Each weak set must be strictly smaller than the one before and contained in it.
    for (std::size_t k = 1; k < weakSets.size(); ++k) {
        EXPECT_LT(weakSets[k].size(), weakSets[k - 1].size());
        for (const std::string &m : weakSets[k]) {
            EXPECT_EQ(weakSets[k - 1].count(m), 1u) << m;
        }
    }

    // The export: a heading and a row per note of each run, the whole journal or the alto's.
    const std::size_t notes = writtenNotes(*f.alto).size();
    const QString csv = f.dir.filePath("journal.csv");
    const ProgressRun exported = progressProgram({"--progress-csv", csv, f.score, "--part", "Alto"});
    ASSERT_EQ(exported.code, 0) << exported.err.toStdString();
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Three runs give one row per alto note each, plus the heading. The whole journal has the same
    // count, since only alto runs were saved.
    EXPECT_EQ(file.readAll().trimmed().split('\n').size(), qsizetype(1 + 3 * notes));
    const ProgressRun toStdout = progressProgram({"--progress-csv", "-"});
    ASSERT_EQ(toStdout.code, 0) << toStdout.err.toStdString();
    // The standard output starts with three fixed bytes before the heading's first columns.
    EXPECT_TRUE(toStdout.lines.first().startsWith("\xEF\xBB\xBF" "date,score,"));
    EXPECT_EQ(toStdout.lines.size(), qsizetype(1 + 3 * notes));
}

TEST(ProgressCommand, TwoProgramsSavingAtOnceKeepBothRuns)
{
    IsolatedHome home;
    ProgressFixture f;
    ASSERT_NE(f.alto, nullptr);
    // A cut of 100 lies beyond this hymn's measures, so every note is sung in tune, as the closing
    // checks of at least 90 rely on.
    const QString take = f.take(100);
    // This copy holds the journal's write lock while the two programs grade and want to save.
    PracticeJournal holder(PracticeJournal::defaultPath());
    ASSERT_TRUE(holder.isOpen()) << holder.error().toStdString();
    ASSERT_TRUE(holder.holdWriteLock());
    QProcess a, b;
    for (QProcess *p : {&a, &b}) {
        p->start(testsupport::programPath(), {"--grade", f.score, take, "--part", "Alto", "--save"});
    }
    QElapsedTimer held;
    held.start();
    // Waits up to 3 s, leaving early if either program exits. The checks below then require that
    // both were still running.
    while (held.elapsed() < 3000 && a.state() != QProcess::NotRunning && b.state() != QProcess::NotRunning) {
        a.waitForFinished(50);
    }
    // Neither gave up while the lock was held.
    EXPECT_NE(a.state(), QProcess::NotRunning);
    EXPECT_NE(b.state(), QProcess::NotRunning);
    holder.releaseWriteLock();
    for (QProcess *p : {&a, &b}) {
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }
    // Both runs of the same take, looked up by the score's text hash and the alto's id, must be in
    // the journal.
    const std::vector<RunSummary> runs = holder.runs(f.read.textHash, f.alto->id);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_GE(runs[0].inTunePercent, 90);
    EXPECT_GE(runs[1].inTunePercent, 90);
}

TEST(ProgressCommand, WrongArgumentsAndASwitchedOffJournalAreTold)
{
    IsolatedHome home;
    ProgressFixture f;
    ASSERT_NE(f.alto, nullptr);
    struct Bad {
        QStringList args;
        int code;
        const char *message;
    };
    // Usage mistakes exit with 2, and failures on a part or a file exit with 1.
    const Bad bad[] = {
        {{"--progress", f.score}, 2, "--part"},
        {{"--progress", "--part", "Alto"}, 2, "give the score"},
        {{"--progress", f.score, "--part", "Kazoo"}, 1, "no part \"Kazoo\""},
        {{"--progress", f.dir.filePath("none.xml"), "--part", "Alto"}, 1, "none.xml"},
        {{"--progress-csv"}, 2, "give the CSV file"},
        {{"--progress-csv", "out.csv", "--part", "Alto"}, 2, "--part needs the score"},
        {{"--progress-csv", f.dir.filePath("no/such/folder/out.csv")}, 1, "could not be written"},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.message);
        const ProgressRun r = progressProgram(b.args);
        EXPECT_EQ(r.code, b.code);
        EXPECT_TRUE(r.err.contains(QLatin1String(b.message))) << r.err.toStdString();
    }

    // With the journal switched off in the settings, --save keeps nothing and says so.
    {
        UserSettings settings;
        // The settings are loaded and saved by pumping events under one timer, up to 10 s and then
        // 20 s in all. The saved file in the isolated home is what the program started below
        // reads.
        QFuture<void> loading = settings.loadUserSettings();
        QElapsedTimer t;
        t.start();
        while (!loading.isFinished() && t.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        ASSERT_TRUE(settings.settings);
        settings.settings->keepPracticeJournal = false;
        QFuture<void> saving = settings.saveSettings();
        while (!saving.isFinished() && t.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        ASSERT_TRUE(saving.isFinished());
    }
    // --save then fails with code 1, and the journal file is still never created.
    const ProgressRun off = progressProgram({"--grade", f.score, f.take(100), "--part", "Alto", "--save"});
    EXPECT_EQ(off.code, 1);
    EXPECT_TRUE(off.err.contains("switched off")) << off.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(PracticeJournal::defaultPath()));
}
