#include "core/journal/practice_journal.h"

#include "core/base/logging.h"
#include "core/journal/journal_salvage.h"
#include "core/journal/journal_schema.h"
#include "core/model/music_model.h"
#include "core/dictionary/dictionary.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QScopedValueRollback>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <map>
#include <utility>

namespace {

// SQLite's result codes the journal acts on (the driver gives them as the native error code).
constexpr int sqliteBusy = 5;
// Compared against primary codes only, since journalNativeCode reduces extended codes to their low
// byte.
constexpr int sqliteCorrupt = 11;
constexpr int sqliteNotADatabase = 26;
// How long a copy waits for the other copy's write to finish.
constexpr int journalBusyWaitMs = 10000;

// Numbers every connection, so two journals, or one opened again, never share a Qt connection
// name.
std::atomic<int> journalConnectionSerial{0};
QMutex journalNoticeMutex;
// The last journal moved aside in this process, guarded by journalNoticeMutex and handed out once
// by takeJournalKeptNotice.
QString journalNotice;
// How many runs were read back from each journal moved aside in this process.
QHash<QString, int> journalRunsReadBack;

// For example, an extended code of 267 gives 267 & 0xff = 11, which is read as damage. A code that
// is missing or not numeric gives 0.
int journalNativeCode(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? code & 0xff : 0; // an extended code carries the primary one in its low byte
}

// ISO text in UTC with milliseconds and a fixed width, so ordering started_at as text orders by
// time.
QString journalUtcText(const QDateTime &when)
{
    return when.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

QDateTime journalUtcFrom(const QString &text)
{
    // Written with its "Z": read back as a time in UTC.
    return QDateTime::fromString(text, Qt::ISODateWithMs).toUTC();
}

QString journalSourceText(RunSource source) { return source == RunSource::take ? QStringLiteral("take") : QStringLiteral("sing-along"); }

// Only "take" is read as a take; any other stored text comes back as a sing-along.
RunSource journalSourceFrom(const QString &text) { return text == QLatin1String("take") ? RunSource::take : RunSource::singAlong; }

// A text as the database keeps it: a missing title or name is the empty text, never NULL.
QVariant journalText(const QString &text) { return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text); }

// An absent value is bound as a null of type double, so the column gets NULL rather than 0.
QVariant journalOptional(const std::optional<double> &value)
{
    return value ? QVariant(*value) : QVariant(QMetaType::fromType<double>());
}

std::optional<double> journalOptionalFrom(const QVariant &value)
{
    return value.isNull() ? std::nullopt : std::optional<double>(value.toDouble());
}

// A statement that failed: its error for the caller, its code for the check of damage.
QString journalFailure(const QSqlQuery &q, const QString &what, int *nativeCode)
{
    // nativeCode may be null where the caller does not act on damage, as in forgetAll.
    if (nativeCode) {
        *nativeCode = journalNativeCode(q.lastError());
    }
    return QStringLiteral("%1: %2").arg(what, q.lastError().text());
}

// The column order here is the order journalRunFrom reads by index; the two must change together.
constexpr const char *runColumns = "r.id, r.started_at, r.part_name, r.speed_percent, r.transpose, r.repeats_as_written,"
                                   " r.fermatas_held, r.source, r.notes, r.in_tune, r.in_tune_percent";

// Flags stored as 0 or 1 become bools; started_at is read back as a UTC time.
RunSummary journalRunFrom(const QSqlQuery &q)
{
    RunSummary r;
    r.id = q.value(0).toLongLong();
    r.when = journalUtcFrom(q.value(1).toString());
    r.partName = q.value(2).toString();
    r.speedPercent = q.value(3).toDouble();
    r.transpose = q.value(4).toInt();
    r.repeatsAsWritten = q.value(5).toInt() != 0;
    r.fermatasHeld = q.value(6).toInt() != 0;
    r.source = journalSourceFrom(q.value(7).toString());
    r.notes = q.value(8).toInt();
    r.inTune = q.value(9).toInt();
    r.inTunePercent = q.value(10).toDouble();
    return r;
}

} // namespace

ScoreIdentity scoreIdentity(const Score &score, const QString &location)
{
    ScoreIdentity id;
    id.textHash = score.textHash;
    id.title = score.title;
    const QUrl url(location);
    const bool web = url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
    id.fileName = web ? url.fileName() : QFileInfo(location).fileName();
    return id;
}

QString PracticeJournal::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/choir-trainer/practice-journal.sqlite");
}

bool PracticeJournal::driverAvailable() { return QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")); }

// Opens at once and never throws. A failure is left in _error, and isOpen then returns false.
PracticeJournal::PracticeJournal(const QString &path) : _path(path) { _open(); }

PracticeJournal::~PracticeJournal() { _close(); }

// Called with open=false, so the connection is only looked up, never opened here.
QSqlDatabase PracticeJournal::_db() const { return QSqlDatabase::database(_connection, false); }

bool PracticeJournal::isOpen() const { return !_connection.isEmpty() && _db().isOpen(); }

bool PracticeJournal::_damaged(int nativeCode) const
{
    return nativeCode == sqliteCorrupt || nativeCode == sqliteNotADatabase;
}

// The QSqlDatabase handle is dropped in its own scope before removeDatabase, so no handle is still
// held on the connection being removed.
void PracticeJournal::_close()
{
    if (_connection.isEmpty()) {
        return;
    }
    {
        QSqlDatabase db = _db();
        if (db.isOpen()) {
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(_connection);
    _connection.clear();
}

bool PracticeJournal::_open()
{
    _close();
    _error.clear();
    if (!driverAvailable()) {
        _error = QStringLiteral("Qt's SQLite driver is not installed (Debian package libqt6sql6-sqlite)");
        return false;
    }
    const QFileInfo file(_path);
    if (!QDir().mkpath(file.absolutePath())) {
        _error = QStringLiteral("the folder %1 could not be made").arg(file.absolutePath());
        return false;
    }
    // A damaged file is moved aside once and a new journal begun; a second failure is told as it is.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A fresh name for each attempt, because the connection of a failed attempt was removed by
        // _close.
        _connection = QStringLiteral("practice-journal-%1").arg(++journalConnectionSerial);
        int code = 0;
        QString why;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), _connection);
            db.setDatabaseName(_path);
            // URI names let a damaged journal be read back read only (the path itself is no URI).
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1;QSQLITE_OPEN_URI").arg(journalBusyWaitMs));
            if (!db.open()) {
                code = journalNativeCode(db.lastError());
                why = QStringLiteral("%1 could not be opened: %2").arg(_path, db.lastError().text());
            } else {
                // The checks below run in order, and each one runs only while why is still empty.
                QSqlQuery q(db);
                // A file of a later layout is read by nothing here and changed in nothing (not
                // even its journal mode); a file that is no database shows here too.
                if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
                    why = journalFailure(q, QStringLiteral("%1 could not be read").arg(_path), &code);
                } else if (q.value(0).toInt() > journalSchemaVersion()) {
                    why = QStringLiteral("%1: the journal was written by a later version of the program (layout %2; "
                                         "this one knows up to %3)")
                              .arg(_path)
                              .arg(q.value(0).toInt())
                              .arg(journalSchemaVersion());
                }
                q.finish();
                // Changing the journal mode needs the file to itself for a moment: another copy
                // that is writing is waited for.
                for (int tries = 0; tries < 50 && why.isEmpty(); ++tries) {
                    if (q.exec(QStringLiteral("PRAGMA journal_mode = WAL"))) {
                        break;
                    }
                    code = journalNativeCode(q.lastError());
                    if (code != sqliteBusy) {
                        why = journalFailure(q, QStringLiteral("%1 could not be read").arg(_path), &code);
                        break;
                    }
                    QThread::msleep(100);
                }
                q.finish();
                if (why.isEmpty()) {
                    // Each commit is safe from a crash of the program; a power cut may lose the last run.
                    q.exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
                    // The log of writes is copied into the file (and synced) when it reaches this many
                    // pages, about 16 MB: with SQLite's 1,000 it happened every few runs, at a run's end.
                    // The last copy to close the journal copies it in as well.
                    q.exec(QStringLiteral("PRAGMA wal_autocheckpoint = 4000"));
                    q.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
                    q.finish();
                    const SchemaOutcome schema = migrateJournal(db);
                    if (!schema.error.isEmpty()) {
                        code = schema.nativeCode;
                        why = QStringLiteral("%1: %2").arg(_path, schema.error);
                    } else if (schema.versionBefore != schema.version) {
                        logLine(QStringLiteral("PracticeJournal: %1 brought from layout %2 to %3")
                                    .arg(_path)
                                    .arg(schema.versionBefore)
                                    .arg(schema.version));
                    }
                }
            }
        }
        if (why.isEmpty()) {
            // Salvage runs only after a successful open, so old rows go into the new, empty
            // journal.
            _salvageKept();
            return true;
        }
        _close();
        // The file is moved aside only on the first attempt and only for damage. Other failures,
        // such as a later layout or a file still busy, are reported without touching the file.
        if (attempt == 0 && _damaged(code) && _moveAside()) {
            continue;
        }
        _error = why;
        logLine(QStringLiteral("PracticeJournal: %1").arg(why));
        return false;
    }
    return false;
}

bool PracticeJournal::_moveAside()
{
    _close();
    // A local time stamp to the second. If that name is already taken, -2, -3 and so on are added.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
    QString kept = _path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(kept); ++n) {
        kept = _path + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    }
    if (!QFile::rename(_path, kept)) {
        _error = QStringLiteral("%1 cannot be read and could not be moved aside").arg(_path);
        logLine(QStringLiteral("PracticeJournal: %1").arg(_error));
        return false;
    }
    // Its log of recent writes goes with it: left behind, it would be read into the new file.
    for (const QLatin1String suffix : {QLatin1String("-wal"), QLatin1String("-shm"), QLatin1String("-journal")}) {
        if (QFileInfo::exists(_path + suffix) && !QFile::rename(_path + suffix, kept + suffix)) {
            // A side file that cannot be renamed is deleted instead.
            QFile::remove(_path + suffix);
        }
    }
    _keptAside = kept;
    // _salvagePending is taken by the next successful _open; _keptAside keeps the name for the
    // object.
    _salvagePending = kept;
    logLine(QStringLiteral("PracticeJournal: %1 could not be read; kept as %2, a new journal is begun").arg(_path, kept));
    // The notice is set under the mutex because it is read through free functions.
    QMutexLocker lock(&journalNoticeMutex);
    journalNotice = kept;
    return true;
}

bool PracticeJournal::_beginAgainAfterDamage(int nativeCode)
{
    // _rereading is set while a read is being redone. A second damage met during the redo does not
    // move the new file aside again.
    return !_rereading && _damaged(nativeCode) && _moveAside() && _open();
}

void PracticeJournal::_salvageKept()
{
    // Taken and cleared first, so a salvage runs at most once for each file moved aside, even when
    // it fails.
    const QString kept = std::exchange(_salvagePending, QString());
    if (kept.isEmpty()) {
        return;
    }
    QSqlDatabase db = _db();
    const JournalSalvage salvage = salvageJournal(db, kept);
    if (!salvage.error.isEmpty()) {
        logLine(QStringLiteral("PracticeJournal: nothing could be read back from %1: %2").arg(kept, salvage.error));
        return;
    }
    logLine(QStringLiteral("PracticeJournal: %1 runs with %2 notes read back from %3%4")
                .arg(salvage.runs)
                .arg(salvage.notes)
                .arg(kept, salvage.damageMet ? QStringLiteral(" (some could not be read)") : QString()));
    QMutexLocker lock(&journalNoticeMutex);
    // Keyed by the kept path, so journalKeptSentence can add the count for that file.
    journalRunsReadBack[kept] = salvage.runs;
}

int PracticeJournal::schemaVersion() const
{
    if (!isOpen()) {
        return 0;
    }
    QSqlQuery q(_db());
    return q.exec(QStringLiteral("PRAGMA user_version")) && q.next() ? q.value(0).toInt() : 0;
}

QString PracticeJournal::record(const RunRecord &run)
{
    if (!isOpen()) {
        return _error.isEmpty() ? QStringLiteral("the practice journal is not open") : _error;
    }
    int code = 0;
    QString why = _recordOnce(run, &code);
    // A run that meets damage is written once more into the new journal, after the old journal's
    // salvage. A second failure is returned as it is.
    if (!why.isEmpty() && _damaged(code) && _moveAside() && _open()) {
        why = _recordOnce(run, &code);
    }
    if (!why.isEmpty()) {
        logLine(QStringLiteral("PracticeJournal.record: %1").arg(why));
    }
    return why;
}

bool PracticeJournal::prepareToRecord()
{
    if (!isOpen()) {
        return false;
    }
    // Writing the version the file already has changes nothing but writes a page to the log.
    QSqlQuery q(_db());
    return q.exec(QStringLiteral("PRAGMA user_version = %1").arg(journalSchemaVersion()));
}

// All of one run goes in one IMMEDIATE transaction: score, run, notes and per-measure counts
// commit together or not at all. Every failure goes through fail, which rolls back.
QString PracticeJournal::_recordOnce(const RunRecord &run, int *nativeCode)
{
    QSqlDatabase db = _db();
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        return journalFailure(q, QStringLiteral("the journal is busy"), nativeCode);
    }
    const auto fail = [&](QSqlQuery &failed, const QString &what) {
        const QString why = journalFailure(failed, what, nativeCode);
        failed.finish();
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return why;
    };
    // An upsert: an existing score keeps its id and takes the newest title and file name.
    q.prepare(QStringLiteral("INSERT INTO scores (text_hash, title, file_name) VALUES (?, ?, ?)"
                             " ON CONFLICT (text_hash) DO UPDATE SET title = excluded.title,"
                             " file_name = excluded.file_name"));
    q.addBindValue(journalText(run.score.textHash));
    q.addBindValue(journalText(run.score.title));
    q.addBindValue(journalText(run.score.fileName));
    if (!q.exec()) {
        return fail(q, QStringLiteral("the score could not be recorded"));
    }
    // The score is looked up again rather than read from lastInsertId, because the update branch
    // inserts no row.
    q.prepare(QStringLiteral("SELECT id FROM scores WHERE text_hash = ?"));
    q.addBindValue(journalText(run.score.textHash));
    if (!q.exec() || !q.next()) {
        return fail(q, QStringLiteral("the score could not be found again"));
    }
    const qint64 scoreId = q.value(0).toLongLong();
    q.finish();

    const GradeSummary &sum = run.grading.summary;
    q.prepare(QStringLiteral("INSERT INTO runs (score_id, part_id, part_name, started_at, speed_percent, transpose,"
                             " repeats_as_written, fermatas_held, source, notes, in_tune, in_tune_percent)"
                             " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    q.addBindValue(scoreId);
    q.addBindValue(journalText(run.partId));
    q.addBindValue(journalText(run.partName));
    // An invalid time is recorded as the moment of writing.
    q.addBindValue(journalUtcText(run.when.isValid() ? run.when : QDateTime::currentDateTimeUtc()));
    q.addBindValue(run.speedPercent);
    q.addBindValue(run.transpose);
    q.addBindValue(run.repeatsAsWritten ? 1 : 0);
    q.addBindValue(run.fermatasHeld ? 1 : 0);
    q.addBindValue(journalSourceText(run.source));
    q.addBindValue(sum.notes);
    q.addBindValue(sum.inTune);
    q.addBindValue(sum.inTunePercent);
    if (!q.exec()) {
        return fail(q, QStringLiteral("the run could not be recorded"));
    }
    const qint64 runId = q.lastInsertId().toLongLong();

    QSqlQuery note(db);
    note.prepare(QStringLiteral("INSERT INTO run_notes (run_id, position, measure_index, measure_number, written_midi,"
                                " sung_midi, cents_off, onset_error_ms, in_tune) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // Counts are kept per measure, in index order, alongside the notes, giving what migration step
    // 2 makes from run_notes. For example, notes in measures 3, 3 and 4 with one note of measure 3
    // out of tune give measure 3 two notes with one in tune, and measure 4 one note.
    std::map<int, MeasureTally> byMeasure;
    int position = 0;
    for (const NoteGrade &g : run.grading.notes) {
        note.bindValue(0, runId);
        // position is the note's order in the grading, counted from 0; together with run_id it is
        // the row's key.
        note.bindValue(1, position++);
        note.bindValue(2, g.note.measureIndex);
        note.bindValue(3, journalText(g.note.measureNumber));
        note.bindValue(4, g.note.midi);
        note.bindValue(5, journalOptional(g.sungMidi));
        note.bindValue(6, journalOptional(g.centsOff));
        note.bindValue(7, journalOptional(g.onsetErrorMs));
        note.bindValue(8, g.inTune ? 1 : 0);
        if (!note.exec()) {
            return fail(note, QStringLiteral("a note of the run could not be recorded"));
        }
        MeasureTally &t = byMeasure[g.note.measureIndex];
        t.measureIndex = g.note.measureIndex;
        ++t.notes;
        t.inTune += g.inTune ? 1 : 0;
    }
    QSqlQuery tally(db);
    tally.prepare(QStringLiteral("INSERT INTO run_measures (run_id, measure_index, notes, in_tune) VALUES (?, ?, ?, ?)"));
    for (const auto &[index, t] : byMeasure) {
        tally.bindValue(0, runId);
        tally.bindValue(1, index);
        tally.bindValue(2, t.notes);
        tally.bindValue(3, t.inTune);
        if (!tally.exec()) {
            return fail(tally, QStringLiteral("the run's measures could not be recorded"));
        }
    }
    note.finish();
    tally.finish();
    q.finish();
    QSqlQuery commit(db);
    if (!commit.exec(QStringLiteral("COMMIT"))) {
        return fail(commit, QStringLiteral("the run could not be written"));
    }
    return {};
}

// Runs are fetched newest first so that LIMIT keeps the latest, then reversed to oldest first. A
// latest of 0 or less binds -1, which SQLite takes as no limit. Runs with the same start time are
// ordered by id.
std::vector<RunSummary> PracticeJournal::runs(const QString &textHash, const QString &partId, int latest)
{
    std::vector<RunSummary> out;
    if (!isOpen()) {
        return out;
    }
    QSqlQuery q(_db());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM runs r JOIN scores s ON s.id = r.score_id"
                             " WHERE s.text_hash = ? AND r.part_id = ?"
                             " ORDER BY r.started_at DESC, r.id DESC LIMIT ?")
                  .arg(QLatin1String(runColumns)));
    q.addBindValue(journalText(textHash));
    q.addBindValue(journalText(partId));
    q.addBindValue(latest > 0 ? latest : -1);
    bool failed = !q.exec();
    while (!failed && q.next()) {
        out.push_back(journalRunFrom(q));
    }
    // An error after some rows drops all of them, so a partial history is never returned.
    if (failed || q.lastError().isValid()) {
        const int code = journalNativeCode(q.lastError());
        logLine(QStringLiteral("PracticeJournal.runs: %1").arg(q.lastError().text()));
        q.finish();
        out.clear();
        // What could be read back is read again from the new journal.
        if (_beginAgainAfterDamage(code)) {
            // The guard is restored on return, so it covers only this one redo.
            const QScopedValueRollback<bool> again(_rereading, true);
            return runs(textHash, partId, latest);
        }
        return out;
    }
    std::reverse(out.begin(), out.end());
    return out;
}

// Gets the runs through runs(), then their measures in one query. Its inner select repeats the
// filter, order and limit of runs(), so both pick the same runs; a row for any other run is
// skipped.
std::vector<RunTallies> PracticeJournal::tallies(const QString &textHash, const QString &partId, int latest)
{
    std::vector<RunTallies> out;
    for (RunSummary &r : runs(textHash, partId, latest)) {
        out.push_back({std::move(r), {}});
    }
    if (out.empty() || !isOpen()) {
        return out;
    }
    // Maps each run id to its place in out, so each measure row lands with its run.
    std::map<qint64, std::size_t> position;
    for (std::size_t i = 0; i < out.size(); ++i) {
        position[out[i].run.id] = i;
    }
    QSqlQuery q(_db());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT t.run_id, t.measure_index, t.notes, t.in_tune FROM run_measures t"
                             " JOIN (SELECT r.id FROM runs r JOIN scores s ON s.id = r.score_id"
                             " WHERE s.text_hash = ? AND r.part_id = ?"
                             " ORDER BY r.started_at DESC, r.id DESC LIMIT ?) w ON w.id = t.run_id"
                             " ORDER BY t.run_id, t.measure_index"));
    q.addBindValue(journalText(textHash));
    q.addBindValue(journalText(partId));
    q.addBindValue(latest > 0 ? latest : -1);
    bool failed = !q.exec();
    while (!failed && q.next()) {
        const auto it = position.find(q.value(0).toLongLong());
        if (it == position.end()) {
            continue;
        }
        out[it->second].measures.push_back({q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt()});
    }
    if (failed || q.lastError().isValid()) {
        // A damaged page is never shown as runs without measures: the file is moved aside and
        // what can be read back is read again from the new journal.
        const int code = journalNativeCode(q.lastError());
        logLine(QStringLiteral("PracticeJournal.tallies: %1").arg(q.lastError().text()));
        q.finish();
        if (_beginAgainAfterDamage(code)) {
            const QScopedValueRollback<bool> again(_rereading, true);
            return tallies(textHash, partId, latest);
        }
    }
    return out;
}

// Notes come in recording order by position. The sung pitch, cents and onset error come back empty
// where they are NULL.
std::vector<RecordedNote> PracticeJournal::notesOf(qint64 runId)
{
    std::vector<RecordedNote> out;
    if (!isOpen()) {
        return out;
    }
    QSqlQuery q(_db());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT measure_index, measure_number, written_midi, sung_midi, cents_off, onset_error_ms,"
                             " in_tune FROM run_notes WHERE run_id = ? ORDER BY position"));
    q.addBindValue(runId);
    bool failed = !q.exec();
    while (!failed && q.next()) {
        out.push_back({q.value(0).toInt(), q.value(1).toString(), q.value(2).toInt(), journalOptionalFrom(q.value(3)),
                       journalOptionalFrom(q.value(4)), journalOptionalFrom(q.value(5)), q.value(6).toInt() != 0});
    }
    if (failed || q.lastError().isValid()) {
        const int code = journalNativeCode(q.lastError());
        logLine(QStringLiteral("PracticeJournal.notesOf: %1").arg(q.lastError().text()));
        q.finish();
        // As for the runs: the notes that can be read are read again from the new journal.
        if (_beginAgainAfterDamage(code)) {
            const QScopedValueRollback<bool> again(_rereading, true);
            return notesOf(runId);
        }
    }
    return out;
}

// Gives 0 as well when the count fails.
int PracticeJournal::runCount()
{
    if (!isOpen()) {
        return 0;
    }
    QSqlQuery q(_db());
    return q.exec(QStringLiteral("SELECT count(*) FROM runs")) && q.next() ? q.value(0).toInt() : 0;
}

// Child tables are emptied before their parents, all in one transaction.
QString PracticeJournal::forgetAll()
{
    if (!isOpen()) {
        return _error.isEmpty() ? QStringLiteral("the practice journal is not open") : _error;
    }
    QSqlDatabase db = _db();
    {
        QSqlQuery q(db);
        // What is deleted is overwritten, not only marked free.
        q.exec(QStringLiteral("PRAGMA secure_delete = ON"));
        if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
            return journalFailure(q, QStringLiteral("the journal is busy"), nullptr);
        }
        for (const char *table : {"run_measures", "run_notes", "runs", "scores"}) {
            if (!q.exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)))) {
                const QString why = journalFailure(q, QStringLiteral("the history could not be forgotten"), nullptr);
                q.finish();
                QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
                return why;
            }
        }
        if (!q.exec(QStringLiteral("COMMIT"))) {
            const QString why = journalFailure(q, QStringLiteral("the history could not be forgotten"), nullptr);
            q.finish();
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            return why;
        }
    }
    // The file made small again, and the log of recent writes emptied into it. Another copy
    // reading at this moment may keep a part of the log until its next write; nothing of it is read.
    QSqlQuery tidy(db);
    // Failures of VACUUM and the checkpoint are only logged: the history is already gone once the
    // COMMIT succeeded.
    if (!tidy.exec(QStringLiteral("VACUUM"))) {
        logLine(QStringLiteral("PracticeJournal.forgetAll: VACUUM: %1").arg(tidy.lastError().text()));
    }
    if (!tidy.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"))) {
        logLine(QStringLiteral("PracticeJournal.forgetAll: checkpoint: %1").arg(tidy.lastError().text()));
    }
    return {};
}

// Begins a write transaction and leaves it open until releaseWriteLock. Meanwhile, writes from
// other connections wait out their busy timeout.
bool PracticeJournal::holdWriteLock()
{
    if (!isOpen()) {
        return false;
    }
    QSqlQuery q(_db());
    return q.exec(QStringLiteral("BEGIN IMMEDIATE"));
}

// Commits whatever was written under the lock; the result is not checked.
void PracticeJournal::releaseWriteLock()
{
    if (isOpen()) {
        QSqlQuery(_db()).exec(QStringLiteral("COMMIT"));
    }
}

// Given once: the notice is cleared as it is taken.
QString takeJournalKeptNotice()
{
    QMutexLocker lock(&journalNoticeMutex);
    return std::exchange(journalNotice, QString());
}

// The count is added only when runs were read back from that kept file in this process.
QString journalKeptSentence(const QString &keptAs)
{
    QString sentence = shownText(TextKey::journalKeptAside).arg(keptAs);
    QMutexLocker lock(&journalNoticeMutex);
    if (const int runs = journalRunsReadBack.value(keptAs); runs > 0) {
        sentence += QLatin1Char(' ') + shownText(TextKey::journalRunsReadBack).arg(runs);
    }
    return sentence;
}
