#include "core/journal/journal_salvage.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <limits>
#include <optional>
#include <vector>

namespace {

constexpr qint64 salvageFloor = std::numeric_limits<qint64>::min();
constexpr int salvagePage = 256;

// The columns of a table in schema ("main" or "old"); false when they could not be read.
bool salvageColumnsOf(QSqlDatabase &db, const QString &schema, const QString &table, QStringList &names)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA %1.table_info(%2)").arg(schema, table))) {
        return false;
    }
    while (q.next()) {
        names << q.value(1).toString();
    }
    return !q.lastError().isValid();
}

// The smallest first-key value of at least `at` that can be read, in found; false when the
// read fails (a damaged stretch), true with found empty when no row is left.
bool salvageProbe(QSqlDatabase &db, const QString &table, const QString &first, qint64 at, std::optional<qint64> &found)
{
    QSqlQuery probe(db);
    probe.setForwardOnly(true);
    probe.prepare(QStringLiteral("SELECT %1 FROM old.%2 WHERE %1 >= ? ORDER BY %1 LIMIT 1").arg(first, table));
    probe.addBindValue(at);
    if (!probe.exec()) {
        return false;
    }
    found.reset();
    if (probe.next()) {
        found = probe.value(0).toLongLong();
        return true;
    }
    return !probe.lastError().isValid();
}

// Moves last on past a damaged stretch: to the first row whose first key can be read again
// beyond it (looked for in growing steps, then narrowed down). False when no row is left or
// none can be reached.
bool salvageStepPast(QSqlDatabase &db, const QString &table, const QStringList &key, std::vector<qint64> &last)
{
    const qint64 base = last[0] == salvageFloor ? 0 : last[0];
    qint64 failedAt = base; // the largest start known to fail (or the last row read)
    std::optional<qint64> found;
    qint64 reachedAt = 0;
    bool reached = false;
    for (qint64 step = 1; step <= (qint64(1) << 40); step *= 2) {
        if (salvageProbe(db, table, key[0], base + step, found)) {
            reachedAt = base + step;
            reached = true;
            break;
        }
        failedAt = base + step;
    }
    if (!reached) {
        return false;
    }
    // The nearest start that reads, so that as few whole rows as possible stay behind.
    while (reachedAt - failedAt > 1) {
        const qint64 middle = failedAt + (reachedAt - failedAt) / 2;
        std::optional<qint64> there;
        if (salvageProbe(db, table, key[0], middle, there)) {
            reachedAt = middle;
            found = there;
        } else {
            failedAt = middle;
        }
    }
    if (!found) {
        return false;
    }
    last.assign(last.size(), salvageFloor);
    // One key: the rows above found - 1; two: every row of found's first key.
    last[0] = key.size() == 1 ? *found - 1 : *found;
    return true;
}

// Copies what can be read of table's columns, a page at a time in the order of key; gives
// the number of rows copied.
int salvageTable(QSqlDatabase &db, const QString &table, const QStringList &key, const QStringList &columns,
                 bool &damageMet)
{
    std::vector<int> keyAt;
    for (const QString &k : key) {
        keyAt.push_back(int(columns.indexOf(k)));
        if (keyAt.back() < 0) {
            return 0;
        }
    }
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        marks << QStringLiteral("?");
    }
    QStringList keyMarks;
    for (qsizetype i = 0; i < key.size(); ++i) {
        keyMarks << QStringLiteral("?");
    }
    const QString keyList = key.join(QStringLiteral(", "));
    const QString above = key.size() == 1 ? key[0] + QStringLiteral(" > ?")
                                          : QStringLiteral("(%1) > (%2)").arg(keyList, keyMarks.join(QStringLiteral(", ")));
    const QString readText = QStringLiteral("SELECT %1 FROM old.%2 WHERE %3 ORDER BY %4 LIMIT %5")
                                 .arg(columns.join(QStringLiteral(", ")), table, above, keyList)
                                 .arg(salvagePage);
    QSqlQuery write(db);
    write.prepare(QStringLiteral("INSERT OR IGNORE INTO main.%1 (%2) VALUES (%3)")
                      .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
    std::vector<qint64> last(key.size(), salvageFloor);
    int copied = 0;
    // Every round reads a page or steps past a stretch, always further on in the keys. The rows
    // are read outside any transaction and written in one of their own: once SQLite has met a
    // damaged page, the write transaction it was met in can no longer be written or committed.
    for (;;) {
        std::vector<std::vector<QVariant>> rows;
        bool failed = false;
        {
            QSqlQuery read(db);
            read.setForwardOnly(true);
            read.prepare(readText);
            for (const qint64 v : last) {
                read.addBindValue(v);
            }
            failed = !read.exec();
            while (!failed && read.next()) {
                std::vector<QVariant> row;
                for (int c = 0; c < int(columns.size()); ++c) {
                    row.push_back(read.value(c));
                }
                for (std::size_t i = 0; i < keyAt.size(); ++i) {
                    last[i] = row[std::size_t(keyAt[i])].toLongLong();
                }
                rows.push_back(std::move(row));
            }
            failed = failed || read.lastError().isValid();
        }
        if (!rows.empty()) {
            QSqlQuery(db).exec(QStringLiteral("BEGIN IMMEDIATE"));
            for (const std::vector<QVariant> &row : rows) {
                for (std::size_t c = 0; c < row.size(); ++c) {
                    write.bindValue(int(c), row[c]);
                }
                if (write.exec() && write.numRowsAffected() > 0) {
                    ++copied;
                }
            }
            write.finish();
            QSqlQuery(db).exec(QStringLiteral("COMMIT"));
        }
        if (failed) {
            damageMet = true;
            const std::vector<qint64> stuckAt = last;
            if (!salvageStepPast(db, table, key, last)) {
                return copied;
            }
            if (last <= stuckAt) {
                // The next row reads by its key but not whole: it stays behind too. (Only with
                // one key: with two, the step always lands on a later first key.)
                last.assign(last.size(), salvageFloor);
                last[0] = (stuckAt[0] == salvageFloor ? 0 : stuckAt[0]) + 1;
            }
            continue;
        }
        if (int(rows.size()) < salvagePage) {
            return copied;
        }
    }
}

int salvageCount(QSqlDatabase &db, const char *table)
{
    QSqlQuery q(db);
    return q.exec(QStringLiteral("SELECT count(*) FROM main.%1").arg(QLatin1String(table))) && q.next()
               ? q.value(0).toInt()
               : 0;
}

} // namespace

JournalSalvage salvageJournal(QSqlDatabase &db, const QString &damaged)
{
    JournalSalvage out;
    {
        QSqlQuery attach(db);
        // As a URI, read only: the damaged file stays exactly as it was kept (the connection
        // is opened with URI names allowed). Without a log of writes beside it, it is also
        // read as a file nothing changes, so that no new log or index file is made beside it.
        const bool logBeside = QFileInfo::exists(damaged + QStringLiteral("-wal"));
        attach.prepare(QStringLiteral("ATTACH DATABASE ? AS old"));
        attach.addBindValue(QString::fromLatin1(QUrl::fromLocalFile(damaged).toEncoded())
                            + (logBeside ? QStringLiteral("?mode=ro") : QStringLiteral("?mode=ro&immutable=1")));
        if (!attach.exec()) {
            out.error = attach.lastError().text();
            return out;
        }
    }
    QSqlQuery q(db);
    // Runs whose score stayed behind are taken out below, not refused on the way.
    q.exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
    const struct {
        const char *table;
        QStringList key;
    } tables[] = {
        {"scores", {QStringLiteral("id")}},
        {"runs", {QStringLiteral("id")}},
        {"run_notes", {QStringLiteral("run_id"), QStringLiteral("position")}},
    };
    bool anyRead = false;
    for (const auto &t : tables) {
        const QString table = QLatin1String(t.table);
        QStringList present;
        QStringList before;
        if (!salvageColumnsOf(db, QStringLiteral("main"), table, present)
            || !salvageColumnsOf(db, QStringLiteral("old"), table, before)) {
            out.damageMet = true;
            continue;
        }
        anyRead = anyRead || !before.isEmpty();
        // What both layouts have.
        QStringList columns;
        for (const QString &c : present) {
            if (before.contains(c)) {
                columns << c;
            }
        }
        salvageTable(db, table, t.key, columns, out.damageMet);
    }
    QSqlQuery(db).exec(QStringLiteral("DETACH DATABASE old"));
    if (!anyRead) {
        out.error = QStringLiteral("no table of the journal could be read");
    }
    // Nothing shows a run without its score or a note without its run; the counts per
    // measure are made from the notes, as a file of the first layout gets them.
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        out.error = QStringLiteral("BEGIN: %1").arg(q.lastError().text());
    }
    for (const char *statement :
         {"DELETE FROM runs WHERE score_id NOT IN (SELECT id FROM scores)",
          "DELETE FROM run_notes WHERE run_id NOT IN (SELECT id FROM runs)", "DELETE FROM run_measures",
          "INSERT INTO run_measures (run_id, measure_index, notes, in_tune)"
          " SELECT run_id, measure_index, count(*), total(in_tune) FROM run_notes GROUP BY run_id, measure_index"}) {
        if (!out.error.isEmpty()) {
            break;
        }
        if (!q.exec(QLatin1String(statement))) {
            out.error = QStringLiteral("%1: %2").arg(QLatin1String(statement), q.lastError().text());
        }
    }
    if (out.error.isEmpty() && !q.exec(QStringLiteral("COMMIT"))) {
        out.error = QStringLiteral("COMMIT: %1").arg(q.lastError().text());
    }
    if (!out.error.isEmpty()) {
        q.finish();
        // A salvage half done is no salvage: the journal starts empty, as it would without one.
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        for (const char *table : {"run_measures", "run_notes", "runs", "scores"}) {
            QSqlQuery(db).exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        }
    }
    q.finish();
    QSqlQuery(db).exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    if (out.error.isEmpty()) {
        out.runs = salvageCount(db, "runs");
        out.notes = salvageCount(db, "run_notes");
    }
    return out;
}
