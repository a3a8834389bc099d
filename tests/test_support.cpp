/*
 * Helpers the tests share: paths taken from environment variables with fixed relative fallbacks, a
 * run of the built program that waits at most a minute, and two scope guards. IsolatedHome points
 * HOME and the XDG folders at a temporary directory and puts the earlier values back when it is
 * destroyed. LogCapture sends log lines into a list through setLogSink until it is destroyed.
 * useDiskAudio writes a capture file and switches SDL to its disk driver, so it must be called
 * before audio starts.
 */
#include "test_support.h"

#include "core/base/logging.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>
#include <cstdlib>

namespace testsupport {

QCoreApplication &coreApp()
{
    if (QCoreApplication *existing = QCoreApplication::instance()) {
        return *existing;
    }
    // argc and argv are static because QCoreApplication keeps references to them for its whole
    // life; only the first call with no existing instance builds the object.
    static int argc = 1;
    static char *argv[] = {program_invocation_short_name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

QString dataPath(const QString &name)
{
    const char *dir = std::getenv("CHOIR_TRAINER_TEST_DATA");
    return QString::fromUtf8(dir ? dir : "tests/data") + "/" + name;
}

QString sharedScoresDir()
{
    const char *dir = std::getenv("CHOIR_TRAINER_SHARED_SCORES");
    const QString path = QString::fromUtf8(dir ? dir : "../shared/scores");
    // An absolute path when the folder exists, else an empty string, which sharedScores turns into
    // an empty list.
    return QDir(path).exists() ? QDir(path).absolutePath() : QString();
}

QStringList sharedScores()
{
    const QString dir = sharedScoresDir();
    if (dir.isEmpty()) {
        return {};
    }
    QStringList out;
    // Only files with the three score extensions are taken, sorted by name, and each is joined to
    // the folder to give a full path.
    for (const QString &f : QDir(dir).entryList({"*.xml", "*.mxl", "*.musicxml"}, QDir::Files, QDir::Name)) {
        out << dir + "/" + f;
    }
    return out;
}

ProgramRun runProgram(const QStringList &args)
{
    QProcess p;
    p.start(programPath(), args);
    const bool finished = p.waitForFinished(60000);
    return {finished, p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

QString programPath()
{
    const char *p = std::getenv("CHOIR_TRAINER_BINARY");
    return QString::fromUtf8(p ? p : "build/choir-trainer");
}

static QByteArray swapEnv(const char *name, const QByteArray &value)
{
    QByteArray old = qgetenv(name);
    qputenv(name, value);
    return old;
}

IsolatedHome::IsolatedHome()
{
    QDir(dir.path()).mkpath("config");
    QDir(dir.path()).mkpath("Documents");
    oldHome = swapEnv("HOME", dir.path().toUtf8());
    oldConfig = swapEnv("XDG_CONFIG_HOME", (dir.path() + "/config").toUtf8());
    oldDocs = swapEnv("XDG_DOCUMENTS_DIR", (dir.path() + "/Documents").toUtf8());
    oldData = swapEnv("XDG_DATA_HOME", (dir.path() + "/data").toUtf8());
    // Test mode is turned off so that QStandardPaths reads the variables just set instead of its
    // own test locations.
    QStandardPaths::setTestModeEnabled(false);
}

IsolatedHome::~IsolatedHome()
{
    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);
    qputenv("XDG_DOCUMENTS_DIR", oldDocs);
    qputenv("XDG_DATA_HOME", oldData);
}

LogCapture::LogCapture() : captured(std::make_shared<QStringList>())
{
    // The lambda holds its own copy of the shared pointer, so the list it appends to stays alive
    // for as long as the sink does.
    auto sink = captured;
    setLogSink([sink](const QString &line) { sink->append(line); });
}

LogCapture::~LogCapture() { setLogSink({}); }

QStringList LogCapture::lines() const { return *captured; }

bool LogCapture::contains(const QString &part) const
{
    for (const QString &l : *captured) {
        if (l.contains(part)) {
            return true;
        }
    }
    return false;
}

bool useDiskAudio(const QString &dir, const std::vector<float> &capture)
{
    QFile in(dir + QStringLiteral("/mic.raw"));
    if (!in.open(QIODevice::WriteOnly)) {
        return false;
    }
    // Raw native floats with no header: 48000 samples give 192000 bytes. A short write returns
    // false before SDL is pointed at the file.
    const qint64 bytes = qint64(capture.size() * sizeof(float));
    if (in.write(reinterpret_cast<const char *>(capture.data()), bytes) != bytes) {
        return false;
    }
    // The file is closed before the variables are set, so its data is flushed by the time SDL
    // opens it.
    in.close();
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", (dir + QStringLiteral("/out.raw")).toLocal8Bit());
    qputenv("SDL_DISKAUDIOFILEIN", in.fileName().toLocal8Bit());
    return true;
}

} // namespace testsupport
