/*
 * Reads a score with Score::fetchXml and prints Score::toString to stdout, returning 0; otherwise
 * it prints the error to stderr and returns 1. A local event loop runs until the fetch's future
 * finishes, so asynchronous reading completes without any application event loop.
 */
#include "command_line.h"

#include "music_model.h"

#include <QEventLoop>
#include <QFutureWatcher>

#include <cstdio>
#include <stdexcept>
#include <string>

int runDump(const QString &file)
{
    Score score;
    std::string error;
    try {
        QFuture<void> f = score.fetchXml(file);
        if (!f.isFinished()) {
            QEventLoop loop;
            QFutureWatcher<void> watcher;
            QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
            watcher.setFuture(f);
            // The check is repeated after setFuture because the future may have finished in
            // between, and then the loop is not entered.
            if (!f.isFinished()) {
                loop.exec();
            }
        }
        f.waitForFinished();
        // A finished fetch that left musicXml null still counts as a failure, even though nothing
        // was thrown.
        if (!score.musicXml) {
            error = "Feil ved innlesing av XML-fil: nothing could be read from " + file.toStdString();
        }
    } catch (const std::exception &e) {
        error = e.what();
    } catch (...) {
        error = "Feil ved innlesing av XML-fil: unknown error";
    }
    if (!error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const std::string text = score.toString().toStdString() + "\n";
    std::fputs(text.c_str(), stdout);
    return 0;
}
