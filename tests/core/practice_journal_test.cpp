// The practice journal's database: its layout and the migration from the
// first layout, runs kept with every note, a file that is no database (or a
// damaged one) moved aside and never written over, a file of a later layout
// left alone, two writers at once, forgetting that leaves no trace, and the
// export for a spreadsheet.
#include "core/journal/journal_schema.h"
#include "core/journal/practice_journal.h"
#include "test_support.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace {

// A grading of notes given as (measure index, in tune) pairs: C4 written, sung 20 cents sharp
// when in tune and a semitone flat otherwise; a note of measure -1 is not sung at all.
Grading journalGrading(const std::vector<std::pair<int, bool>> &notes)
{
    // The notes are laid end to end, 500 ms each: the first runs 0 to 500, the second 500 to 1000.
    Grading g;
    double t = 0;
    for (const auto &[measure, inTune] : notes) {
        NoteGrade n;
        n.note.measureIndex = std::max(0, measure);
        n.note.measureNumber = QString::number(std::max(0, measure) + 1);
        n.note.midi = 60;
        n.note.startMs = t;
        n.note.endMs = t += 500;
        // Only a sung note gets a pitch, cents and onset; an unsung one keeps the NoteGrade
        // defaults.
        if (measure >= 0) {
            n.sungMidi = inTune ? 60.2 : 59.0;
            n.centsOff = inTune ? 20.0 : -100.0;
            n.onsetErrorMs = inTune ? 12.0 : -130.0;
        }
        // A note counts as in tune only when it was sung.
        n.inTune = measure >= 0 && inTune;
        g.notes.push_back(n);
        ++g.summary.notes;
        g.summary.sung += measure >= 0 ? 1 : 0;
        g.summary.inTune += n.inTune ? 1 : 0;
    }
    // Six notes with four in tune give about 66.67; an empty list gives 0 instead of a division by
    // zero.
    g.summary.inTunePercent = g.summary.notes ? 100.0 * g.summary.inTune / g.summary.notes : 0;
    return g;
}

// Part "P2" is named Alto and any other part Soprano; the time is now in UTC and the speed
// defaults to 100.
RunRecord journalRun(const QString &hash, const QString &part, const Grading &grading, double speed = 100)
{
    RunRecord r;
    r.score = {hash, QStringLiteral("Deilig er jorden"), QStringLiteral("deilig.musicxml")};
    r.partId = part;
    r.partName = part == QLatin1String("P2") ? QStringLiteral("Alto") : QStringLiteral("Soprano");
    r.when = QDateTime::currentDateTimeUtc();
    r.speedPercent = speed;
    r.grading = grading;
    return r;
}

QByteArray journalBytes(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so a missing -wal file simply contains no text.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A connection of the test's own to the file, closed when it goes.
class RawDatabase {
public:
    // The name is built from the object's address, so two of these alive at once never share a
    // connection, nor with the journal's own.
    explicit RawDatabase(const QString &path) : _name(QStringLiteral("raw-%1").arg(quintptr(this)))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), _name);
        db.setDatabaseName(path);
        _ok = db.open();
    }
    ~RawDatabase()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(_name);
    }
    bool ok() const { return _ok; }
    QSqlDatabase db() const { return QSqlDatabase::database(_name, false); }
    // Returns the first column of the first row, or an invalid QVariant when the query fails or
    // gives no row.
    QVariant one(const QString &sql) const
    {
        QSqlQuery q(db());
        return q.exec(sql) && q.next() ? q.value(0) : QVariant();
    }

private:
    QString _name;
    bool _ok = false;
};

} // namespace

TEST(PracticeJournal, ANewJournalHasTheLatestLayoutInWalMode)
{
    testsupport::coreApp();
    ASSERT_TRUE(PracticeJournal::driverAvailable()) << "Qt's SQLite driver (libqt6sql6-sqlite) is missing";
    QTemporaryDir dir;
    // The folders above the file do not exist yet, so opening the journal has to make them.
    const QString path = dir.filePath("sub/folder/journal.sqlite");
    PracticeJournal journal(path);
    ASSERT_TRUE(journal.isOpen()) << journal.error().toStdString();
    EXPECT_EQ(journal.schemaVersion(), journalSchemaVersion());
    // The layout number is pinned here, so changing it must come with a change to this test and to
    // the migration test below.
    EXPECT_EQ(journalSchemaVersion(), 2);
    EXPECT_TRUE(journal.keptAside().isEmpty());
    RawDatabase raw(path);
    ASSERT_TRUE(raw.ok());
    // The journal's own connection sets the mode in the file itself, so a second, independent
    // connection reads it back as "wal".
    EXPECT_EQ(raw.one("PRAGMA journal_mode").toString(), QStringLiteral("wal"));
    for (const char *table : {"scores", "runs", "run_notes", "run_measures"}) {
        SCOPED_TRACE(table);
        QSqlQuery q(raw.db());
        // Each table is looked up by name in the schema, so a misspelled or missing table counts 0
        // and fails under its own trace.
        q.prepare("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?");
        q.addBindValue(QString::fromLatin1(table));
        ASSERT_TRUE(q.exec() && q.next());
        EXPECT_EQ(q.value(0).toInt(), 1);
    }
}

TEST(PracticeJournal, ARunIsKeptWithEveryNoteAndItsMeasures)
{
    testsupport::coreApp();
    QTemporaryDir dir;
    PracticeJournal journal(dir.filePath("journal.sqlite"));
    ASSERT_TRUE(journal.isOpen()) << journal.error().toStdString();
    // Measures 0 and 1 in tune, measure 2 half, one note not sung at all.
    const Grading g = journalGrading({{0, true}, {0, true}, {1, true}, {2, true}, {2, false}, {-1, false}});
    RunRecord run = journalRun("abc", "P2", g, 80);
    run.transpose = -2;
    run.repeatsAsWritten = false;
    run.fermatasHeld = false;
    run.source = RunSource::take;
    // A title with quotes and a semicolon is data, never SQL.
    run.score.title = QStringLiteral("Robert'); DROP TABLE runs;--");
    // An empty string back from record() means the run was kept; any text is the error.
    ASSERT_EQ(journal.record(run), QString());
    // A second run on the same score but part P1, so runs() and tallies() for P2 must leave it
    // out.
    ASSERT_EQ(journal.record(journalRun("abc", "P1", journalGrading({{0, false}}))), QString());

    const std::vector<RunSummary> runs = journal.runs("abc", "P2");
    ASSERT_EQ(runs.size(), 1u);
    const RunSummary &r = runs.front();
    EXPECT_EQ(r.partName, QStringLiteral("Alto"));
    EXPECT_EQ(r.speedPercent, 80);
    EXPECT_EQ(r.transpose, -2);
    EXPECT_FALSE(r.repeatsAsWritten);
    EXPECT_FALSE(r.fermatasHeld);
    EXPECT_EQ(r.source, RunSource::take);
    EXPECT_EQ(r.notes, 6);
    EXPECT_EQ(r.inTune, 4);
    // Four of the six notes are in tune, 100 * 4 / 6, about 66.67.
    EXPECT_NEAR(r.inTunePercent, 400.0 / 6, 1e-9);
    // The time is set to now in journalRun, so anything more than a minute off means it was not
    // kept as UTC.
    EXPECT_LE(std::abs(r.when.secsTo(QDateTime::currentDateTimeUtc())), 60);

    const std::vector<RecordedNote> notes = journal.notesOf(r.id);
    ASSERT_EQ(notes.size(), g.notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(notes[i].measureIndex, g.notes[i].note.measureIndex);
        EXPECT_EQ(notes[i].measureNumber, g.notes[i].note.measureNumber);
        EXPECT_EQ(notes[i].writtenMidi, 60);
        // For the unsung note these compare the NoteGrade defaults, so those must come back
        // unchanged too.
        EXPECT_EQ(notes[i].sungMidi, g.notes[i].sungMidi);
        EXPECT_EQ(notes[i].centsOff, g.notes[i].centsOff);
        EXPECT_EQ(notes[i].onsetErrorMs, g.notes[i].onsetErrorMs);
        EXPECT_EQ(notes[i].inTune, g.notes[i].inTune);
    }
    const std::vector<RunTallies> tallies = journal.tallies("abc", "P2", 10);
    ASSERT_EQ(tallies.size(), 1u);
    // Each entry is (measure index, notes, in tune): measure 0 has its two sung notes plus the
    // clamped unsung one, so 3 notes with 2 in tune; measure 2 has one in tune and one flat.
    const std::vector<std::tuple<int, int, int>> wanted{{0, 3, 2}, {1, 1, 1}, {2, 2, 1}};
    ASSERT_EQ(tallies.front().measures.size(), wanted.size());
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const MeasureTally &t = tallies.front().measures[i];
        EXPECT_EQ(std::make_tuple(t.measureIndex, t.notes, t.inTune), wanted[i]);
    }
    EXPECT_EQ(journal.runs("other", "P2").size(), 0u);
    // The count spans every score and part: the two runs recorded above, not only those on "abc".
    EXPECT_EQ(journal.runCount(), 2);
    // A score without a title or file name, a part without a name: kept all the same.
    RunRecord bare;
    bare.score.textHash = "bare";
    bare.grading = journalGrading({{0, true}});
    // An empty measure number, besides the empty title, file name, part id and part name left by
    // the default RunRecord.
    bare.grading.notes.front().note.measureNumber = QString();
    EXPECT_EQ(journal.record(bare), QString());
    EXPECT_EQ(journal.runs("bare", QString()).size(), 1u);
}

TEST(PracticeJournal, RunsComeOldestFirstAndTheLatestCanBeAskedFor)
{
    testsupport::coreApp();
    QTemporaryDir dir;
    PracticeJournal journal(dir.filePath("journal.sqlite"));
    // Three days back and an hour apart, so each run has its own time; the speeds 50 to 90 mark
    // which run is which.
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-3);
    for (int i = 0; i < 5; ++i) {
        RunRecord run = journalRun("h", "P1", journalGrading({{0, i % 2 == 0}}), 50 + 10 * i);
        run.when = start.addSecs(3600 * i);
        ASSERT_EQ(journal.record(run), QString());
    }
    std::vector<double> speeds;
    for (const RunSummary &r : journal.runs("h", "P1")) {
        speeds.push_back(r.speedPercent);
    }
    EXPECT_EQ(speeds, (std::vector<double>{50, 60, 70, 80, 90}));
    speeds.clear();
    // A limit of 2 gives the latest two runs, still oldest first, so 80 then 90.
    for (const RunTallies &r : journal.tallies("h", "P1", 2)) {
        speeds.push_back(r.run.speedPercent);
        EXPECT_EQ(r.measures.size(), 1u);
    }
    EXPECT_EQ(speeds, (std::vector<double>{80, 90}));
}

TEST(PracticeJournal, AFileOfTheFirstLayoutIsBroughtUpToDateWithItsRuns)
{
    testsupport::coreApp();
    QTemporaryDir dir;
    const QString path = dir.filePath("journal.sqlite");
    {
        RawDatabase raw(path);
        ASSERT_TRUE(raw.ok());
        QSqlDatabase db = raw.db();
        // The first layout is built on the test's own connection, so the journal meets a file it
        // did not make.
        ASSERT_EQ(migrateJournalTo(db, 1), QString());
        ASSERT_EQ(raw.one("PRAGMA user_version").toInt(), 1);
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("INSERT INTO scores (text_hash, title, file_name) VALUES ('old', 'Old', 'old.xml')"));
        q.prepare("INSERT INTO runs (score_id, part_id, part_name, started_at, speed_percent, transpose,"
                  " repeats_as_written, fermatas_held, source, notes, in_tune, in_tune_percent)"
                  " VALUES (1, 'P1', 'Soprano', ?, 90, 0, 1, 1, 'sing-along', 5, 3, 60)");
        q.addBindValue(QStringLiteral("2026-12-01T18:30:00.000Z"));
        ASSERT_TRUE(q.exec());
        // Measure 0: two notes, one in tune; measure 3: three notes, two in tune.
        const int notes[][3] = {{0, 0, 1}, {1, 0, 0}, {2, 3, 1}, {3, 3, 1}, {4, 3, 0}};
        for (const auto &n : notes) {
            q.prepare("INSERT INTO run_notes (run_id, position, measure_index, measure_number, written_midi,"
                      " in_tune) VALUES (1, ?, ?, ?, 60, ?)");
            q.addBindValue(n[0]);
            q.addBindValue(n[1]);
            q.addBindValue(QString::number(n[1] + 1));
            q.addBindValue(n[2]);
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
    }
    testsupport::LogCapture log;
    PracticeJournal journal(path);
    ASSERT_TRUE(journal.isOpen()) << journal.error().toStdString();
    EXPECT_EQ(journal.schemaVersion(), 2);
    // The log capture starts before the journal opens, so the migration's message is caught.
    EXPECT_TRUE(log.contains("brought from layout 1 to 2"));
    EXPECT_TRUE(journal.keptAside().isEmpty());
    const std::vector<RunTallies> runs = journal.tallies("old", "P1", 10);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs.front().run.when, QDateTime(QDate(2026, 12, 1), QTime(18, 30), QTimeZone::utc()));
    // These counts come only from the rows of run_notes inserted above, regrouped by measure after
    // the migration.
    ASSERT_EQ(runs.front().measures.size(), 2u);
    EXPECT_EQ(runs.front().measures[0].measureIndex, 0);
    EXPECT_EQ(runs.front().measures[0].notes, 2);
    EXPECT_EQ(runs.front().measures[0].inTune, 1);
    EXPECT_EQ(runs.front().measures[1].measureIndex, 3);
    EXPECT_EQ(runs.front().measures[1].notes, 3);
    EXPECT_EQ(runs.front().measures[1].inTune, 2);
    // And it takes new runs as any journal does.
    EXPECT_EQ(journal.record(journalRun("old", "P1", journalGrading({{0, true}}))), QString());
    EXPECT_EQ(journal.runs("old", "P1").size(), 2u);
}

TEST(PracticeJournal, AFileOfALaterLayoutIsLeftAsItIs)
{
    testsupport::coreApp();
    QTemporaryDir dir;
    const QString path = dir.filePath("journal.sqlite");
    {
        RawDatabase raw(path);
        ASSERT_TRUE(raw.ok());
        QSqlQuery q(raw.db());
        ASSERT_TRUE(q.exec("CREATE TABLE future (x INTEGER)"));
        // A user_version above the journal's own layout 2, with a table it does not know.
        ASSERT_TRUE(q.exec("PRAGMA user_version = 7"));
    }
    // The bytes are taken before opening, to show that a refused file is not touched at all.
    const QByteArray before = journalBytes(path);
    PracticeJournal journal(path);
    EXPECT_FALSE(journal.isOpen());
    EXPECT_TRUE(journal.error().contains("later version")) << journal.error().toStdString();
    EXPECT_TRUE(journal.keptAside().isEmpty());
    EXPECT_EQ(journalBytes(path), before);
    // A journal that did not open still answers record(), but with an error rather than a write.
    EXPECT_FALSE(journal.record(journalRun("h", "P1", journalGrading({{0, true}}))).isEmpty());
    // Nothing was moved aside, so there is no notice to hand out.
    EXPECT_EQ(takeJournalKeptNotice(), QString());
}

TEST(PracticeJournal, AFileThatCannotBeReadIsKeptAsideAndANewJournalBegun)
{
    testsupport::coreApp();
    QTemporaryDir dir;
    // A database cut short after its first pages: readable at first, damaged where the runs are.
    const QString whole = dir.filePath("whole.sqlite");
    {
        PracticeJournal journal(whole);
        // 40 runs of 60 notes, spread over measures 0 to 14 with every third note flat, make the
        // file grow past the 32768 bytes checked below.
        for (int i = 0; i < 40; ++i) {
            std::vector<std::pair<int, bool>> notes;
            for (int n = 0; n < 60; ++n) {
                notes.emplace_back(n / 4, n % 3 != 0);
            }
            ASSERT_EQ(journal.record(journalRun("h", "P1", journalGrading(notes))), QString());
        }
    }
    {
        RawDatabase raw(whole);
        // The checkpoint moves the WAL's pages into the main file, and leaving WAL mode makes that
        // file alone hold the database, so its bytes are the whole journal.
        raw.one("PRAGMA wal_checkpoint(TRUNCATE)");
        raw.one("PRAGMA journal_mode = DELETE");
    }
    QByteArray cut = journalBytes(whole);
    ASSERT_GT(cut.size(), 8 * 4096);
    // Only the first 12288 bytes are kept: the start of the file still reads as a database, while
    // the pages holding the runs are gone.
    cut.truncate(3 * 4096);

    struct Case {
        const char *name;
        QByteArray bytes;
    };
    QByteArray noise(20000, '\0');
    for (int i = 0; i < noise.size(); ++i) {
        // A byte pattern computed from the position, the same on every run of the test.
        noise[i] = char((i * 7919 + 13) % 251);
    }
    const Case cases[] = {
        {"noise", noise},
        {"a text file", QByteArray("These are my notes about the alto part.\n").repeated(50)},
        {"a database cut short", cut},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, so the file count at the end sees only this case's files.
        QTemporaryDir home;
        const QString path = home.filePath("journal.sqlite");
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        testsupport::LogCapture log;
        PracticeJournal journal(path);
        ASSERT_TRUE(journal.isOpen()) << journal.error().toStdString();
        // The damage shows at the latest when the runs are read or a run is written.
        journal.runs("h", "P1");
        EXPECT_EQ(journal.record(journalRun("h", "P1", journalGrading({{0, true}}))), QString());
        const QString kept = journal.keptAside();
        ASSERT_FALSE(kept.isEmpty());
        EXPECT_TRUE(QFileInfo(kept).fileName().startsWith("journal.sqlite.damaged-")) << kept.toStdString();
        // The file moved aside must hold the exact bytes written at the start of the case.
        EXPECT_EQ(journalBytes(kept), c.bytes); // kept whole, never written over
        // Nothing could be read back (a file cut short names tables past its end): only the new run.
        EXPECT_EQ(journal.runs("h", "P1").size(), 1u);
        EXPECT_EQ(journal.schemaVersion(), journalSchemaVersion());
        EXPECT_TRUE(log.contains("kept as"));
        // Told once.
        EXPECT_EQ(takeJournalKeptNotice(), kept);
        EXPECT_EQ(takeJournalKeptNotice(), QString());
        // The folder holds the new journal and the one kept aside, nothing else of the old file.
        QStringList names = QDir(home.path()).entryList({"journal.sqlite*"}, QDir::Files);
        // The new journal's WAL and shared-memory files may or may not be there, so they are
        // dropped before counting.
        names.removeAll("journal.sqlite-wal");
        names.removeAll("journal.sqlite-shm");
        EXPECT_EQ(names.size(), 2) << names.join(", ").toStdString();
    }
}

TEST(PracticeJournal, ADamagedPageCostsOnlyTheRowsOnIt)
{
    // One page of the file overwritten (a disk fault, a copy cut short): reading the progress
    // meets the damage, the file is moved aside as it is, and everything else comes back.
    testsupport::coreApp();
    // Which page gets overwritten: the root page of run_measures, a leaf of run_notes, or a leaf
    // of runs.
    enum class Hit { measuresRoot, notesLeaf, runsLeaf };
    const struct {
        const char *name;
        Hit hit;
    } cases[] = {
        {"the measures' counts", Hit::measuresRoot},
        {"a page of notes", Hit::notesLeaf},
        {"a page of runs", Hit::runsLeaf},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("journal.sqlite");
        std::vector<RunTallies> before;
        {
            PracticeJournal journal(path);
            for (int i = 0; i < 120; ++i) {
                std::vector<std::pair<int, bool>> notes;
                for (int n = 0; n < 60; ++n) {
                    // The (n + i) shift moves the flat notes from run to run, so each run's
                    // measure counts differ from the others'.
                    notes.emplace_back(n / 4, (n + i) % 3 != 0);
                }
                ASSERT_EQ(journal.record(journalRun("h", "P1", journalGrading(notes), 50 + i)), QString());
            }
            // A limit of 0 returns all the runs, as the 120 asserted below shows.
            before = journal.tallies("h", "P1", 0);
            ASSERT_EQ(before.size(), 120u);
        }
        int page = 0;
        int pageSize = 0;
        {
            // Everything in the file itself, which stays in the mode the program writes it in.
            RawDatabase raw(path);
            // After the checkpoint every page is in the main file; the page size is read rather
            // than assumed, for the offset below.
            raw.one("PRAGMA wal_checkpoint(TRUNCATE)");
            pageSize = raw.one("PRAGMA page_size").toInt();
            QSqlQuery q(raw.db());
            // The second query takes the 21st leaf of run_notes, the third the second leaf of
            // runs; dbstat is an optional SQLite table, so without it the test is skipped.
            const char *find = c.hit == Hit::measuresRoot
                                   ? "SELECT rootpage FROM sqlite_schema WHERE name = 'run_measures'"
                                   : c.hit == Hit::notesLeaf
                                         ? "SELECT pageno FROM dbstat WHERE name = 'run_notes' AND pagetype = 'leaf'"
                                           " ORDER BY pageno LIMIT 1 OFFSET 20"
                                         : "SELECT pageno FROM dbstat WHERE name = 'runs' AND pagetype = 'leaf'"
                                           " ORDER BY pageno LIMIT 1 OFFSET 1";
            if (!q.exec(QLatin1String(find)) || !q.next()) {
                GTEST_SKIP() << "SQLite here cannot tell the file's pages: " << q.lastError().text().toStdString();
            }
            page = q.value(0).toInt();
        }
        // Page 1 holds the file header and schema, and the damage is meant to fall elsewhere.
        ASSERT_GT(page, 1);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            // Pages are numbered from 1, so page 5 with 4096-byte pages starts at byte 16384.
            ASSERT_TRUE(f.seek(qint64(page - 1) * pageSize));
            // The whole page is overwritten with a single repeated byte value.
            f.write(QByteArray(pageSize, '\x5a'));
        }
        const QByteArray damaged = journalBytes(path);

        testsupport::LogCapture log;
        PracticeJournal journal(path);
        ASSERT_TRUE(journal.isOpen()) << journal.error().toStdString();
        // Reading the progress meets a damaged page of runs or counts; one of notes is met by
        // reading the notes (the export fails rather than leave them out).
        std::vector<RunTallies> after = journal.tallies("h", "P1", 0);
        // A damaged notes page is not met by tallies(): the export has to fail, and reading each
        // run's notes is what finds the damage before the tallies are read again.
        if (c.hit == Hit::notesLeaf) {
            EXPECT_TRUE(journal.keptAside().isEmpty());
            QBuffer csv;
            csv.open(QIODevice::WriteOnly);
            EXPECT_TRUE(journal.writeCsv(csv).startsWith("the journal could not be read"));
            for (const RunTallies &t : after) {
                journal.notesOf(t.run.id);
            }
            after = journal.tallies("h", "P1", 0);
        }
        const QString kept = journal.keptAside();
        ASSERT_FALSE(kept.isEmpty()) << "the damage went unnoticed";
        EXPECT_EQ(journalBytes(kept), damaged); // read back, never changed
        // The sentence built from the notice must name the file moved aside and the number of runs
        // that came back.
        const QString told = journalKeptSentence(takeJournalKeptNotice());
        EXPECT_TRUE(told.contains(kept)) << told.toStdString();
        EXPECT_TRUE(told.contains(QString::number(after.size()))) << told.toStdString();
        // Whatever came back is as it was recorded, and counted from its notes.
        std::map<qint64, const RunTallies *> was;
        for (const RunTallies &t : before) {
            was[t.run.id] = &t;
        }
        for (const RunTallies &t : after) {
            ASSERT_TRUE(was.count(t.run.id));
            const RunTallies &w = *was[t.run.id];
            EXPECT_EQ(t.run.speedPercent, w.run.speedPercent);
            EXPECT_EQ(t.run.notes, w.run.notes);
            int notesCounted = 0;
            for (const MeasureTally &m : t.measures) {
                notesCounted += m.notes;
            }
            // A run's measure counts must add up to exactly the notes it still has.
            EXPECT_EQ(int(journal.notesOf(t.run.id).size()), notesCounted);
        }
        switch (c.hit) {
        case Hit::measuresRoot:
            // The counts are made again from the notes: nothing is lost.
            ASSERT_EQ(after.size(), before.size());
            for (std::size_t i = 0; i < after.size(); ++i) {
                ASSERT_EQ(after[i].measures.size(), before[i].measures.size());
                for (std::size_t m = 0; m < after[i].measures.size(); ++m) {
                    EXPECT_EQ(after[i].measures[m].inTune, before[i].measures[m].inTune);
                }
            }
            break;
        case Hit::notesLeaf:
            // Every run, a few notes fewer.
            EXPECT_EQ(after.size(), before.size());
            {
                std::size_t notes = 0;
                for (const RunTallies &t : after) {
                    notes += journal.notesOf(t.run.id).size();
                }
                // 120 runs of 60 notes make 7200; losing about one page's worth leaves between
                // 6800 and 7200.
                EXPECT_LT(notes, 120u * 60u);
                EXPECT_GT(notes, 120u * 60u - 400u); // about a page's worth
            }
            EXPECT_TRUE(log.contains("some could not be read"));
            break;
        case Hit::runsLeaf:
            // The runs on the page are gone with their notes, the others are all there.
            EXPECT_LT(after.size(), before.size());
            // At least 40 of the 120 runs must come back.
            EXPECT_GE(after.size(), before.size() / 3);
            break;
        }
        // And the journal goes on: a new run is kept beside them.
        EXPECT_EQ(journal.record(journalRun("h", "P1", journalGrading({{0, true}}))), QString());
        // The new run is counted along with every run that came back.
        EXPECT_EQ(journal.runs("h", "P1").size(), after.size() + 1);
    }
}

TEST(PracticeJournal, TwoWritersAtOnceKeepEveryRun)
{
    testsupport::coreApp();
    QTemporaryDir dir;
    const QString path = dir.filePath("journal.sqlite");
    { PracticeJournal made(path); }
    constexpr int perWriter = 25;
    // Each thread writes only its own slot, so no lock is needed for the errors.
    std::vector<QString> errors(2);
    const auto writer = [&](int w) {
        // Each thread its own connection, as each running copy has its own.
        PracticeJournal journal(path);
        if (!journal.isOpen()) {
            errors[std::size_t(w)] = journal.error();
            return;
        }
        // The loop stops at a writer's first error, so the error reported is the first one.
        for (int i = 0; i < perWriter && errors[std::size_t(w)].isEmpty(); ++i) {
            // Each writer uses its own score hash, w0 or w1, so the runs of each can be counted
            // apart.
            errors[std::size_t(w)] = journal.record(journalRun(QStringLiteral("w%1").arg(w), "P1",
                                                               journalGrading({{0, true}, {1, i % 2 == 0}, {2, false}})));
        }
    };
    std::thread a(writer, 0), b(writer, 1);
    a.join();
    b.join();
    EXPECT_EQ(errors[0], QString());
    EXPECT_EQ(errors[1], QString());
    PracticeJournal journal(path);
    EXPECT_EQ(journal.runs("w0", "P1").size(), std::size_t(perWriter));
    EXPECT_EQ(journal.runs("w1", "P1").size(), std::size_t(perWriter));
    EXPECT_EQ(journal.runCount(), 2 * perWriter);
}

TEST(PracticeJournal, AWriterWaitsForTheOtherCopysWrite)
{
    testsupport::coreApp();
    QTemporaryDir dir;
    const QString path = dir.filePath("journal.sqlite");
    PracticeJournal holder(path);
    // While the holder keeps the write lock, the other thread's record() has to wait for it.
    ASSERT_TRUE(holder.holdWriteLock());
    QString second;
    std::thread other([&] {
        PracticeJournal journal(path);
        second = journal.isOpen() ? journal.record(journalRun("h", "P1", journalGrading({{0, true}}))) : journal.error();
    });
    // The lock is held for 700 ms before release; an empty error afterwards means the second
    // writer waited instead of failing.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    holder.releaseWriteLock();
    other.join();
    EXPECT_EQ(second, QString());
    EXPECT_EQ(holder.record(journalRun("h", "P1", journalGrading({{0, false}}))), QString());
    EXPECT_EQ(holder.runs("h", "P1").size(), 2u);
}

TEST(PracticeJournal, ForgettingLeavesNoTraceOfTheRuns)
{
    testsupport::coreApp();
    QTemporaryDir dir;
    const QString path = dir.filePath("journal.sqlite");
    PracticeJournal journal(path);
    RunRecord run = journalRun("h", "P1", journalGrading({{0, true}, {1, false}}));
    run.score.title = QStringLiteral("Quite Unforgettable Anthem");
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(journal.record(run), QString());
    }
    // Before forgetting, the title must be found in the main file or its WAL, or the checks after
    // forgetAll() would prove nothing.
    ASSERT_TRUE(journalBytes(path).contains("Quite Unforgettable Anthem")
                || journalBytes(path + "-wal").contains("Quite Unforgettable Anthem"));
    EXPECT_EQ(journal.forgetAll(), QString());
    EXPECT_EQ(journal.runCount(), 0);
    EXPECT_EQ(journal.runs("h", "P1").size(), 0u);
    // After forgetAll() the title must be gone from the bytes of both files, not only from the
    // query results.
    EXPECT_FALSE(journalBytes(path).contains("Quite Unforgettable Anthem"));
    EXPECT_FALSE(journalBytes(path + "-wal").contains("Quite Unforgettable Anthem"));
    // And it keeps new runs afterwards.
    EXPECT_EQ(journal.record(journalRun("h", "P1", journalGrading({{0, true}}))), QString());
    EXPECT_EQ(journal.runCount(), 1);
}

TEST(PracticeJournal, TheExportIsOneRowPerNoteForASpreadsheet)
{
    testsupport::coreApp();
    QTemporaryDir dir;
    PracticeJournal journal(dir.filePath("journal.sqlite"));
    RunRecord run = journalRun("h", "P2", journalGrading({{0, true}, {-1, false}}), 75);
    // The title starts with '=' and holds quotes and a comma, to test both the formula guard and
    // the quoting.
    run.score.title = QStringLiteral("=HYPERLINK(\"x\"), \"Jul\"");
    ASSERT_EQ(journal.record(run), QString());
    ASSERT_EQ(journal.record(journalRun("other", "P1", journalGrading({{0, false}}))), QString());
    const QString all = dir.filePath("all.csv");
    const QString one = dir.filePath("one.csv");
    ASSERT_EQ(journal.exportCsv(all), QString());
    ASSERT_EQ(journal.exportCsv(one, "h", "P2"), QString());
    const QByteArray text = journalBytes(one);
    // A fixed three-byte prefix comes first, then the heading row.
    ASSERT_TRUE(text.startsWith("\xEF\xBB\xBF" "date,score,file,part,"));
    const QList<QByteArray> lines = text.trimmed().split('\n');
    // Filtered to score "h" and part P2, the export holds only the first run's two notes.
    ASSERT_EQ(lines.size(), 3); // heading and the run's two notes
    // Quoted as RFC 4180 wants, and not read as a formula.
    EXPECT_TRUE(lines[1].contains(",\"'=HYPERLINK(\"\"x\"\"), \"\"Jul\"\"\",deilig.musicxml,Alto,sing-along,75,0,yes,yes,50.0,1,1,C4,60,60.20,20.0,12,yes"))
        << lines[1].toStdString();
    // The unsung note sits in measure number 1 because -1 was clamped, and its sung pitch, cents
    // and onset are left empty.
    EXPECT_TRUE(lines[2].endsWith(",2,1,C4,60,,,,no")) << lines[2].toStdString();
    // The full export has the heading and three notes, two from the first run and one from the
    // other score.
    EXPECT_EQ(journalBytes(all).trimmed().split('\n').size(), 4);
    // A folder that is not there: an error, and no file.
    EXPECT_FALSE(journal.exportCsv(dir.filePath("none/x.csv")).isEmpty());
}
