/*
 * Passes each line to an optional sink installed by setLogSink, then to the choir category's debug
 * output; one mutex keeps a sink call from overlapping a sink replacement.
 */
#include "core/base/logging.h"

#include <mutex>

Q_LOGGING_CATEGORY(lcChoir, "choir")

namespace {
std::mutex sinkMutex;
std::function<void(const QString &)> &sinkRef()
{
    static std::function<void(const QString &)> sink;
    return sink;
}
} // namespace

void logLine(const QString &line)
{
    {
        std::lock_guard<std::mutex> lock(sinkMutex);
        if (sinkRef()) {
            sinkRef()(line);
        }
    }
    qCDebug(lcChoir).noquote() << line;
}

void setLogSink(std::function<void(const QString &)> sink)
{
    std::lock_guard<std::mutex> lock(sinkMutex);
    sinkRef() = std::move(sink);
}
