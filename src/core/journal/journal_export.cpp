#include "core/journal/practice_journal.h"

#include "core/base/pitch.h"

#include <QIODevice>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

// The journal as CSV for a spreadsheet: one row per sung note with its run's details, the
// runs in the order they were sung.

namespace {

// A field as RFC 4180 wants it. A text a spreadsheet would take for a formula (a score's title
// from the web beginning with "=") is kept as text by a leading apostrophe.
QString csvField(QString text, bool number = false)
{
    if (!number && !text.isEmpty() && QStringLiteral("=+-@\t\r").contains(text.front())) {
        text.prepend(QLatin1Char('\''));
    }
    if (text.contains(QLatin1Char('"')) || text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('\n'))
        || text.contains(QLatin1Char('\r'))) {
        text.replace(QLatin1String("\""), QLatin1String("\"\""));
        text = QLatin1Char('"') + text + QLatin1Char('"');
    }
    return text;
}

QString csvNumber(const QVariant &value, int decimals)
{
    return value.isNull() ? QString() : QString::number(value.toDouble(), 'f', decimals);
}

} // namespace

QByteArray PracticeJournal::csvHeading()
{
    // A byte order mark: spreadsheets then read the names' letters as UTF-8.
    return QByteArrayLiteral("\xEF\xBB\xBF"
                             "date,score,file,part,how,speed %,transpose,repeats as written,fermatas held,"
                             "run in tune %,note,measure,written,written MIDI,sung MIDI,cents off,onset ms,in tune\r\n");
}

QString PracticeJournal::writeCsv(QIODevice &out, const QString &textHash, const QString &partId)
{
    if (!isOpen()) {
        return _error.isEmpty() ? QStringLiteral("the practice journal is not open") : _error;
    }
    QSqlQuery q(_db());
    q.setForwardOnly(true);
    // An empty hash (or part) asks for all: the condition is then true for every row.
    q.prepare(QStringLiteral(
        "SELECT r.started_at, s.title, s.file_name, r.part_name, r.source, r.speed_percent, r.transpose,"
        " r.repeats_as_written, r.fermatas_held, r.in_tune_percent, n.position, n.measure_number, n.written_midi,"
        " n.sung_midi, n.cents_off, n.onset_error_ms, n.in_tune"
        " FROM run_notes n JOIN runs r ON r.id = n.run_id JOIN scores s ON s.id = r.score_id"
        " WHERE (coalesce(?, '') = '' OR s.text_hash = ?) AND (coalesce(?, '') = '' OR r.part_id = ?)"
        " ORDER BY r.started_at, r.id, n.position"));
    q.addBindValue(textHash);
    q.addBindValue(textHash);
    q.addBindValue(partId);
    q.addBindValue(partId);
    if (!q.exec()) {
        return QStringLiteral("the journal could not be read: %1").arg(q.lastError().text());
    }
    QByteArray text = csvHeading();
    while (q.next()) {
        const QDateTime when = QDateTime::fromString(q.value(0).toString(), Qt::ISODateWithMs);
        const int written = q.value(12).toInt();
        const QStringList row{
            when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
            csvField(q.value(1).toString()),
            csvField(q.value(2).toString()),
            csvField(q.value(3).toString()),
            q.value(4).toString(),
            csvNumber(q.value(5), 0),
            q.value(6).toString(),
            q.value(7).toInt() ? QStringLiteral("yes") : QStringLiteral("no"),
            q.value(8).toInt() ? QStringLiteral("yes") : QStringLiteral("no"),
            csvNumber(q.value(9), 1),
            QString::number(q.value(10).toInt() + 1),
            csvField(q.value(11).toString()),
            midiName(written),
            QString::number(written),
            csvNumber(q.value(13), 2),
            csvNumber(q.value(14), 1),
            csvNumber(q.value(15), 0),
            q.value(16).toInt() ? QStringLiteral("yes") : QStringLiteral("no"),
        };
        text += row.join(QLatin1Char(',')).toUtf8() + "\r\n";
        if (text.size() > (1 << 20)) {
            if (out.write(text) != text.size()) {
                return QStringLiteral("the CSV could not be written: %1").arg(out.errorString());
            }
            text.clear();
        }
    }
    if (q.lastError().isValid()) {
        // A damaged page met half-way: the export is no export of the journal.
        return QStringLiteral("the journal could not be read: %1").arg(q.lastError().text());
    }
    if (out.write(text) != text.size()) {
        return QStringLiteral("the CSV could not be written: %1").arg(out.errorString());
    }
    return {};
}

QString PracticeJournal::exportCsv(const QString &path, const QString &textHash, const QString &partId)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        return QStringLiteral("%1 could not be written: %2").arg(path, file.errorString());
    }
    const QString why = writeCsv(file, textHash, partId);
    if (!why.isEmpty()) {
        file.cancelWriting();
        return why;
    }
    if (!file.commit()) {
        return QStringLiteral("%1 could not be written: %2").arg(path, file.errorString());
    }
    return {};
}
