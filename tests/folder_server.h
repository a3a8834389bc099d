#pragma once
// A real web server on 127.0.0.1 for the music store's tests and benchmark:
// Python's http.server over a folder the test made, with the few extra
// answers of tests/data/store/serve.py (a Content-Type per file, slow and
// oversized answers). Header-only so benchmarks can use it too.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdlib>

class FolderServer {
public:
    // Serves root; answers under "slow..." after slowSeconds, under "big..." bigBytes, under
    // "cut.../" a quarter of the file, under "drip.../" one byte every dripSeconds. On port when
    // given (a server started again where an earlier one stood), else on a free one.
    explicit FolderServer(const QString &root, double slowSeconds = 3.0, qint64 bigBytes = 4 * 1024 * 1024,
                          double dripSeconds = 1.0, int fixedPort = 0)
    {
        const QString script = scriptPath();
        if (script.isEmpty()) {
            error = QStringLiteral("tests/data/store/serve.py not found");
            return;
        }
        process.setProgram(QStringLiteral("python3"));
        process.setArguments({script, QStringLiteral("--root"), root, QStringLiteral("--slow"),
                              QString::number(slowSeconds), QStringLiteral("--big-bytes"), QString::number(bigBytes),
                              QStringLiteral("--drip"), QString::number(dripSeconds), QStringLiteral("--port"),
                              QString::number(fixedPort)});
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start();
        if (!process.waitForStarted(10000)) {
            error = QStringLiteral("python3 did not start: ") + process.errorString();
            return;
        }
        // The first line names the port; nothing else is waited for.
        while (!process.canReadLine() && process.waitForReadyRead(10000)) {
        }
        const QByteArray line = process.readLine().trimmed();
        if (!line.startsWith("PORT ")) {
            error = QStringLiteral("the server said \"%1\" %2")
                        .arg(QString::fromUtf8(line), QString::fromUtf8(process.readAllStandardError()));
            return;
        }
        port = line.mid(5).toInt();
    }

    ~FolderServer()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    FolderServer(const FolderServer &) = delete;
    FolderServer &operator=(const FolderServer &) = delete;

    bool ok() const { return port > 0; }
    // "http://127.0.0.1:<port>" + path (path starts with "/").
    QString url(const QString &path = QString()) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path);
    }

    static QString scriptPath()
    {
        const char *data = std::getenv("CHOIR_TRAINER_TEST_DATA");
        const QString dir = QCoreApplication::applicationDirPath();
        for (const QString &candidate :
             {QString::fromUtf8(data ? data : "") + QStringLiteral("/store/serve.py"),
              dir + QStringLiteral("/../tests/data/store/serve.py"), QStringLiteral("tests/data/store/serve.py"),
              QStringLiteral("../tests/data/store/serve.py")}) {
            if (QFileInfo(candidate).isFile()) {
                return QFileInfo(candidate).absoluteFilePath();
            }
        }
        return {};
    }

    QString error;
    int port = 0;

private:
    QProcess process;
};
