#pragma once
// Waiting for a future on the calling thread's event loop, so that the work the
// future needs from this thread (network replies, queued continuations) goes on.
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QTimer>

// Whether the future finished; false when limitMs passed first (a negative
// limit waits as long as it takes). A failure stays in the future.
template <typename T>
bool waitOnEventLoop(const QFuture<T> &future, int limitMs = -1)
{
    if (!future.isFinished()) {
        QEventLoop loop;
        QFutureWatcher<T> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        if (limitMs >= 0) {
            QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
        }
        if (!future.isFinished()) {
            loop.exec();
        }
    }
    return future.isFinished();
}
