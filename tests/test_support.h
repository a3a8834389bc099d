#pragma once
// Helpers shared by the tests: fixture paths, the real scores beside the
// project (tests that need them skip when they are absent), log capture and
// isolated preference/documents folders.
#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace testsupport {

// The process's application object, made on first use (named after the test
// program) when there is none yet.
QCoreApplication &coreApp();

// Path of a fixture in tests/data.
QString dataPath(const QString &name);

// The folder of real scores beside the project, or "" when it is not there.
QString sharedScoresDir();

// All score files in the shared folder (empty when it is absent).
QStringList sharedScores();

// Path of the built program.
QString programPath();

// What a run of the built program gave.
struct ProgramRun {
    bool finished = false; // false when it did not end within a minute
    int code = -1;
    QString out;
    QString err;
};
// Runs the built program with args and waits for it (a minute at most).
ProgramRun runProgram(const QStringList &args);

// Points XDG_CONFIG_HOME, HOME, XDG_DOCUMENTS_DIR and XDG_DATA_HOME at fresh temporary folders
// for as long as the returned object lives.
class IsolatedHome {
public:
    IsolatedHome();
    ~IsolatedHome();
    QString home() const { return dir.path(); }
    QString documents() const { return dir.path() + "/Documents"; }
    QString data() const { return dir.path() + "/data"; }

private:
    QTemporaryDir dir;
    QByteArray oldHome, oldConfig, oldDocs, oldData;
};

// Collects the program's log lines while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const;
    bool contains(const QString &part) const;

private:
    std::shared_ptr<QStringList> captured;
};

// SDL's disk driver in place of a sound card: the output goes to dir/out.raw, and the
// "microphone" reads capture (mono floats) from dir/mic.raw. Set before audio starts;
// false when the file cannot be written.
bool useDiskAudio(const QString &dir, const std::vector<float> &capture);

} // namespace testsupport
