#include "core/journal/journal_schema.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Version 1: the runs and their notes. Version 2: each run's notes counted per measure, so the
// progress of a long history is read from a few rows per run instead of every note.
const JournalMigration journalSteps[] = {
    {1,
     {QStringLiteral("CREATE TABLE scores ("
                     " id INTEGER PRIMARY KEY,"
                     " text_hash TEXT NOT NULL UNIQUE,"
                     " title TEXT NOT NULL DEFAULT '',"
                     " file_name TEXT NOT NULL DEFAULT '')"),
      QStringLiteral("CREATE TABLE runs ("
                     " id INTEGER PRIMARY KEY,"
                     " score_id INTEGER NOT NULL REFERENCES scores(id) ON DELETE CASCADE,"
                     " part_id TEXT NOT NULL,"
                     " part_name TEXT NOT NULL,"
                     " started_at TEXT NOT NULL,"
                     " speed_percent REAL NOT NULL,"
                     " transpose INTEGER NOT NULL,"
                     " repeats_as_written INTEGER NOT NULL,"
                     " fermatas_held INTEGER NOT NULL,"
                     " source TEXT NOT NULL,"
                     " notes INTEGER NOT NULL,"
                     " in_tune INTEGER NOT NULL,"
                     " in_tune_percent REAL NOT NULL)"),
      QStringLiteral("CREATE INDEX runs_of_part ON runs(score_id, part_id, started_at)"),
      QStringLiteral("CREATE TABLE run_notes ("
                     " run_id INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE,"
                     " position INTEGER NOT NULL,"
                     " measure_index INTEGER NOT NULL,"
                     " measure_number TEXT NOT NULL,"
                     " written_midi INTEGER NOT NULL,"
                     " sung_midi REAL,"
                     " cents_off REAL,"
                     " onset_error_ms REAL,"
                     " in_tune INTEGER NOT NULL,"
                     " PRIMARY KEY (run_id, position)) WITHOUT ROWID")}},
    {2,
     {QStringLiteral("CREATE TABLE run_measures ("
                     " run_id INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE,"
                     " measure_index INTEGER NOT NULL,"
                     " notes INTEGER NOT NULL,"
                     " in_tune INTEGER NOT NULL,"
                     " PRIMARY KEY (run_id, measure_index)) WITHOUT ROWID"),
      // The runs kept before: their counts made from their notes.
      QStringLiteral("INSERT INTO run_measures (run_id, measure_index, notes, in_tune)"
                     " SELECT run_id, measure_index, count(*), total(in_tune) FROM run_notes"
                     " GROUP BY run_id, measure_index")}},
};

// The driver's native error code as a number, extended bits and all, or 0 when the driver gave
// none or it is not numeric.
int schemaNativeCode(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? code : 0;
}

// Gives "what: text", a plain account of the failed step followed by the driver's own text.
QString schemaErrorText(const QString &what, const QSqlError &error)
{
    return QStringLiteral("%1: %2").arg(what, error.text());
}

int readUserVersion(QSqlDatabase &db, QSqlError *error)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
        *error = q.lastError();
        return -1;
    }
    return q.value(0).toInt();
}

// Applies the steps after the file's version up to target inside one write transaction.
SchemaOutcome applySteps(QSqlDatabase &db, int target)
{
    // Starts at version 0 with an empty error. Each return below fills in what it knows by then.
    SchemaOutcome out;
    QSqlQuery begin(db);
    // Taken for writing at once, so the version read is still the version when the step is written.
    if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        out.error = schemaErrorText(QStringLiteral("the journal could not be locked for writing"), begin.lastError());
        out.nativeCode = schemaNativeCode(begin.lastError());
        return out;
    }
    // The BEGIN query is finished so that it holds nothing open while the steps run in the same
    // transaction.
    begin.finish();
    // The result of ROLLBACK itself is not looked at: the outcome already carries the first
    // failure.
    const auto rollback = [&db] { QSqlQuery(db).exec(QStringLiteral("ROLLBACK")); };
    QSqlError error;
    out.versionBefore = readUserVersion(db, &error);
    if (out.versionBefore < 0) {
        // A version that cannot be read is reported as 0 before, never as -1.
        out.versionBefore = 0;
        out.error = schemaErrorText(QStringLiteral("the journal's version could not be read"), error);
        out.nativeCode = schemaNativeCode(error);
        rollback();
        return out;
    }
    out.version = out.versionBefore;
    // A later layout is never stepped down or touched. The transaction is rolled back before any
    // statement runs, and version stays at the file's own number.
    if (out.versionBefore > journalSchemaVersion()) {
        out.error = QStringLiteral("the journal was written by a later version of the program (layout %1; this one "
                                   "knows up to %2)")
                        .arg(out.versionBefore)
                        .arg(journalSchemaVersion());
        rollback();
        return out;
    }
    // Steps are taken in table order. For example, a file at 1 with target 2 skips step 1 and runs
    // step 2. A new file at 0 runs both steps, and target 1 on a new file runs only step 1.
    for (const JournalMigration &step : journalSteps) {
        if (step.version <= out.versionBefore || step.version > target) {
            continue;
        }
        for (const QString &statement : step.statements) {
            QSqlQuery q(db);
            if (!q.exec(statement)) {
                out.error = schemaErrorText(QStringLiteral("the journal could not be brought to layout %1")
                                                .arg(step.version),
                                            q.lastError());
                out.nativeCode = schemaNativeCode(q.lastError());
                q.finish();
                rollback();
                // The rollback also undoes any user_version written by an earlier step in this
                // call, so version goes back to versionBefore.
                out.version = out.versionBefore;
                return out;
            }
        }
        // A number of our own, not a value from outside: PRAGMA takes no bound parameter.
        QSqlQuery setVersion(db);
        if (!setVersion.exec(QStringLiteral("PRAGMA user_version = %1").arg(step.version))) {
            out.error = schemaErrorText(QStringLiteral("the journal's version could not be written"),
                                        setVersion.lastError());
            out.nativeCode = schemaNativeCode(setVersion.lastError());
            rollback();
            out.version = out.versionBefore;
            return out;
        }
        // Counted as reached only inside the transaction; the COMMIT below still decides whether
        // it holds.
        out.version = step.version;
    }
    QSqlQuery commit(db);
    if (!commit.exec(QStringLiteral("COMMIT"))) {
        out.error = schemaErrorText(QStringLiteral("the journal's layout could not be written"), commit.lastError());
        out.nativeCode = schemaNativeCode(commit.lastError());
        // A failed COMMIT leaves every step of this call undone, like a failed statement.
        rollback();
        out.version = out.versionBefore;
    }
    return out;
}

} // namespace

// The step table as a span, in the order the steps are applied.
std::span<const JournalMigration> journalMigrations() { return journalSteps; }

// The last entry's version, 2 here. The table must stay in rising order with the newest step last.
int journalSchemaVersion() { return std::end(journalSteps)[-1].version; }

// Always aims at the newest layout; migrateJournalTo below stops at an earlier one.
SchemaOutcome migrateJournal(QSqlDatabase &db) { return applySteps(db, journalSchemaVersion()); }

QString migrateJournalTo(QSqlDatabase &db, int version) { return applySteps(db, version).error; }
