#include "core/settings/preferences_file.h"

#include "core/base/logging.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <utility>

namespace {

QString keptNotice;
thread_local int lockDepth = 0;

// Whether the INI reader reads the file at a path it has never seen before (it
// keeps what it read of a file for the whole process and reports a format
// error only to the first reader).
bool _freshReadsWhole(const QString &path)
{
    QSettings settings(path, QSettings::IniFormat);
    return settings.status() == QSettings::NoError;
}

// The same for bytes, through a file of a name not used before.
bool _bytesReadWhole(const QByteArray &bytes)
{
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        return true; // nothing to judge by; the file is left as it is
    }
    const QString probe = scratch.filePath(QStringLiteral("probe.ini"));
    QFile file(probe);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        return true;
    }
    file.close();
    return _freshReadsWhole(probe);
}

QString _writeWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        return QStringLiteral("%1 (%2)").arg(file.errorString(), path);
    }
    return {};
}

// A free name beside path for the copy kept aside.
QString _keptName(const QString &path)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
    QString name = path + QStringLiteral(".unreadable-") + stamp;
    for (int n = 2; QFileInfo::exists(name); ++n) {
        name = path + QStringLiteral(".unreadable-") + stamp + QLatin1Char('-') + QString::number(n);
    }
    return name;
}

// The lines of text that the INI reader accepts, each tried under the section
// header in force (a header the reader refuses ends no section: its lines stay
// under the one before).
QByteArray _readableLines(const QByteArray &text, const QString &scratch)
{
    QByteArray out;
    QByteArray section;
    int tried = 0;
    for (const QByteArray &line : text.split('\n')) {
        const QByteArray trial = section + line + '\n';
        const QString probe = QStringLiteral("%1/line-%2.ini").arg(scratch).arg(tried++);
        if (!_writeWhole(probe, trial).isEmpty() || !_freshReadsWhole(probe)) {
            logLine(QStringLiteral("loadUserSettings: an unreadable line of the preferences is left out: %1")
                        .arg(QString::fromUtf8(line)));
            continue;
        }
        if (line.trimmed().startsWith('[')) {
            section = line + '\n';
        }
        out += line + '\n';
    }
    return out;
}

} // namespace

bool preferencesReadWhole(const QString &path)
{
    // Checked again only when the file changed: every open of the store asks.
    static QString checkedPath;
    static QDateTime checkedTime;
    static qint64 checkedSize = -1;
    static bool checkedResult = true;
    const QFileInfo info(path);
    if (!info.isFile()) {
        return true;
    }
    if (path == checkedPath && info.lastModified() == checkedTime && info.size() == checkedSize) {
        return checkedResult;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    checkedResult = _bytesReadWhole(file.readAll());
    checkedPath = path;
    checkedTime = info.lastModified();
    checkedSize = info.size();
    return checkedResult;
}

PreferencesRescue rescueUnreadablePreferences(const QString &path)
{
    if (!QFileInfo(path).isFile()) {
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Nothing can be read, so nothing may be written over it either.
        return {{}, QStringLiteral("%1 (%2)").arg(file.errorString(), path)};
    }
    const QByteArray bytes = file.readAll();
    file.close();
    if (_bytesReadWhole(bytes)) {
        return {};
    }
    const QString kept = _keptName(path);
    const QString keptError = _writeWhole(kept, bytes);
    if (!keptError.isEmpty()) {
        return {{}, keptError};
    }
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        return {kept, QStringLiteral("no scratch folder for reading the preferences line by line")};
    }
    QString error = _writeWhole(path, _readableLines(bytes, scratch.path()));
    if (error.isEmpty() && !preferencesReadWhole(path)) {
        error = QStringLiteral("the readable lines of %1 still cannot be read whole").arg(path);
    }
    logLine(QStringLiteral("loadUserSettings: the preferences file %1 could not be read whole; it is kept as %2")
                .arg(path, kept));
    keptNotice = kept;
    return {kept, error};
}

QString takeKeptPreferencesNotice() { return std::exchange(keptNotice, QString()); }

namespace {

// The nearest part of path that exists (the file system's root at the latest).
QString _nearestExisting(QString path)
{
    while (!QFileInfo::exists(path)) {
        const QString up = QFileInfo(path).absolutePath();
        if (up == path) {
            break;
        }
        path = up;
    }
    return path;
}

} // namespace

PreferencesWriteProblem preferencesWriteProblem(const QString &path)
{
    const QFileInfo file(path);
    const QString folder = file.absolutePath();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        const QString blocker = _nearestExisting(folder);
        const QString why = QFileInfo(blocker).isDir()
                                ? QStringLiteral("nothing may be made in %1").arg(blocker)
                                : QStringLiteral("%1 is a file, not a folder").arg(blocker);
        return {PreferencesWriteCause::folderNotMade, folder,
                QStringLiteral("the folder %1 of the preferences cannot be made: %2").arg(folder, why)};
    }
    // Permission bits do not tell it all (an immutable folder, a disk mounted read-only, root):
    // only making a file there does.
    QTemporaryFile probe(folder + QStringLiteral("/.choir-trainer-probe-XXXXXX"));
    if (!probe.open()) {
        return {PreferencesWriteCause::folderNotWritable, folder,
                QStringLiteral("nothing may be written in the folder %1 of the preferences (%2)")
                    .arg(folder, probe.errorString())};
    }
    probe.close();
    if (file.exists() || file.isSymLink()) {
        if (!file.isFile()) {
            return {PreferencesWriteCause::fileNotWritable, path,
                    QStringLiteral("the preferences file %1 cannot be written: it is not a file").arg(path)};
        }
        // Opened to append and closed again: the file stays as it is.
        QFile existing(path);
        if (!existing.open(QIODevice::WriteOnly | QIODevice::Append)) {
            return {PreferencesWriteCause::fileNotWritable, path,
                    QStringLiteral("the preferences file %1 cannot be written (%2)").arg(path, existing.errorString())};
        }
    }
    return {};
}

PreferencesLock::PreferencesLock(const QString &path, int waitMs)
{
    // Held already by this thread further up (a save that finds the file broken and
    // rescues it): the lock file is not taken twice, which would wait for ourselves.
    if (lockDepth++ > 0) {
        return;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString lockPath = path + QStringLiteral(".merge.lock");
    _lock = std::make_unique<QLockFile>(lockPath);
    if (_lock->tryLock(waitMs)) {
        return;
    }
    const QLockFile::LockError error = _lock->error();
    // A folder that cannot be written fails the lock too, whatever error the lock gives for
    // it (an immutable folder gives "unknown"; a lock left by a copy that died and cannot be
    // removed looks held): that is the cause, not another copy.
    PreferencesWriteProblem inTheWay = preferencesWriteProblem(path);
    if (inTheWay.cause == PreferencesWriteCause::folderNotMade
        || inTheWay.cause == PreferencesWriteCause::folderNotWritable) {
        inTheWay.detail = QStringLiteral("the lock file %1 cannot be made: %2").arg(lockPath, inTheWay.detail);
        _problem = inTheWay;
        return;
    }
    if (error == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host;
        QString application;
        _lock->getLockInfo(&pid, &host, &application);
        _problem = {PreferencesWriteCause::heldByAnotherCopy, path,
                    QStringLiteral("the preferences file %1 is held by another copy of the program (process %2 "
                                   "on %3) that did not let go within %4 ms")
                        .arg(path)
                        .arg(pid)
                        .arg(host.isEmpty() ? QStringLiteral("this machine") : host)
                        .arg(waitMs)};
        return;
    }
    _problem = {PreferencesWriteCause::other, lockPath,
                QStringLiteral("the lock file %1 of the preferences could not be made (%2)")
                    .arg(lockPath, error == QLockFile::PermissionError ? QStringLiteral("permission denied")
                                                                       : QStringLiteral("unknown error"))};
}

PreferencesLock::~PreferencesLock() { --lockDepth; }
