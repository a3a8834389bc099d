#include "core/files/score_fetch.h"

#include "core/base/logging.h"
#include "core/files/file_handling.h"
#include "core/files/score_loading.h"

namespace {

// Tags of web requests are shared by every fetcher of this process, so two never stop each other's.
quint64 nextScoreFetchTag()
{
    static quint64 next = 0;
    return ++next;
}

} // namespace

ScoreFetch::ScoreFetch(QObject *parent) : QObject(parent) {}

ScoreFetch::Started ScoreFetch::start(const QString &location)
{
    // The number moves on first: stopping the earlier download may finish its reading at once,
    // and that result must already count as replaced.
    Started started;
    started.number = ++_latest;
    if (_running) {
        logLine(QStringLiteral("ScoreFetch: %1 replaced by %2").arg(_location, location));
        _stopDownload();
    }
    _running = true;
    _cancelled = false;
    _location = location;
    _tag = nextScoreFetchTag();
    {
        // The request itself starts inside readScoreFrom; the tag lets it be stopped later.
        const WebRequestTag tag(_tag);
        started.reading = readScoreFrom(location);
    }
    emit changed();
    return started;
}

bool ScoreFetch::isCurrent(int number) const { return number == _latest && !_cancelled; }

void ScoreFetch::finish(int number)
{
    if (!isCurrent(number) || !_running) {
        return;
    }
    _running = false;
    emit changed();
}

void ScoreFetch::cancel()
{
    if (!_running) {
        return;
    }
    logLine(QStringLiteral("ScoreFetch: %1 cancelled").arg(_location));
    _cancelled = true;
    _running = false;
    _stopDownload();
    emit changed();
}

void ScoreFetch::_stopDownload()
{
    abortWebRequests(_tag);
}
